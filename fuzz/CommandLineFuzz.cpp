// The command line: the input is argv, one argument per line. Any arguments
// either parse or are refused with a message; what parses gives a frame
// count that a run can use.
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.hpp"
#include "app/App.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace swathe;
  std::vector<std::string> args = fuzz::Split(fuzz::Text(data, size), '\n');
  if (args.size() > 64) return 0;
  std::vector<const char*> argv{"swathe"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  Options options;
  std::string error;
  if (!ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, error)) {
    if (error.empty()) {
      std::fprintf(stderr, "a refused command line gives no message\n");
      std::abort();
    }
    return 0;
  }
  const int64_t frames = options.FrameLimit(600);
  if (frames < 1 || (options.races < 1)) {
    std::fprintf(stderr, "an accepted command line runs %lld frames of %d races\n",
                 static_cast<long long>(frames), options.races);
    std::abort();
  }
  return 0;
}
