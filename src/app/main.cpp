// swathe: the game. See UsageText() in CommandLine.cpp for the flags.
#include <cstdio>
#include <string>

#include "app/App.hpp"

int main(int argc, char** argv) {
  swathe::Options options;
  std::string error;
  // On a failed parse both the reason and the usage text go to stderr, while a Help request prints
  // that same text to stdout and succeeds.
  if (!swathe::ParseCommandLine(argc, argv, options, error)) {
    std::fprintf(stderr, "swathe: %s\n\n%s", error.c_str(), swathe::UsageText().c_str());
    return 2;
  }
  switch (options.mode) {
    case swathe::RunMode::Help:
      std::fputs(swathe::UsageText().c_str(), stdout);
      return 0;
    case swathe::RunMode::Version:
      std::fputs(swathe::VersionText().c_str(), stdout);
      return 0;
    case swathe::RunMode::Headless:
      return swathe::RunHeadless(options);
    case swathe::RunMode::Screenshot:
      return swathe::RunScreenshot(options);
    case swathe::RunMode::Window:
#ifdef __EMSCRIPTEN__
      return swathe::RunWeb(options);
#else
      return swathe::RunWindowed(options);
#endif
  }
  // Reached only if mode holds none of the listed values; it ends with the same status 2 as a bad
  // command line.
  return 2;
}
