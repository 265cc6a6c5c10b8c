// Replay files: any text either parses or is refused with a message naming
// its line; what parses writes back out as text that parses to the same events.
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.hpp"
#include "app/Replay.hpp"

namespace swathe {
namespace {

bool SameEvent(const ReplayEvent& a, const ReplayEvent& b) {
  return a.frame == b.frame && a.kind == b.kind && a.finger == b.finger &&
         a.position == b.position && a.name == b.name && a.value == b.value;
}

}  // namespace
}  // namespace swathe

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace swathe;
  const std::string text(fuzz::Text(data, size));
  std::string error;
  std::optional<ReplayScript> script = ParseReplay(text, "fuzz.replay", error);
  if (!script) {
    if (error.rfind("fuzz.replay:", 0) != 0) {
      std::fprintf(stderr, "a refused replay's message does not name its line: %s\n",
                   error.c_str());
      std::abort();
    }
    return 0;
  }
  const std::string again = FormatReplay(*script);
  std::optional<ReplayScript> back = ParseReplay(again, "again.replay", error);
  if (!back) {
    std::fprintf(stderr, "a written replay does not parse: %s\n%s", error.c_str(), again.c_str());
    std::abort();
  }
  bool same = back->seed == script->seed && back->endFrame == script->endFrame &&
              back->events.size() == script->events.size();
  for (size_t i = 0; same && i < back->events.size(); ++i)
    same = SameEvent(back->events[i], script->events[i]);
  if (!same) {
    std::fprintf(stderr, "a replay written and read again differs:\n%s", again.c_str());
    std::abort();
  }
  return 0;
}
