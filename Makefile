# Shortcuts for the scripts in scripts/ (which work without make too).
.PHONY: play test test-quick bench build fuzz fuzz-smoke clean web web-serve web-test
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
# The libFuzzer targets (clang 14, in build/fuzz); fuzz-smoke also runs each briefly.
fuzz:
	bash scripts/fuzz build
fuzz-smoke:
	bash scripts/fuzz smoke $(FUZZ_SECONDS)
clean:
	rm -rf build
web:
	bash scripts/web
web-serve:
	bash scripts/web --serve
web-test:
	bash scripts/web --test
