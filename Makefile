# Shortcuts for the scripts in scripts/ (which work without make too).
.PHONY: play test test-quick bench build clean
play:
	bash scripts/play $(ARGS)
test:
	bash scripts/test
test-quick:
	bash scripts/test --quick
bench:
	bash scripts/bench
build:
	bash scripts/build release
clean:
	rm -rf build
