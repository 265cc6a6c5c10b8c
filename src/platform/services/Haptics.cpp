/*
 * Keeps one static record of requests and an optional backend; Pulse() stores the request with the
 * scene's time, then calls the backend if one is set.
 */
#include "platform/services/Haptics.hpp"

#include "platform/scene/Time.hpp"

namespace swathe {
namespace {
struct HapticsState {
  std::function<void(HapticKind)> backend;
  std::vector<HapticPulse> recorded;
};
HapticsState& State() {
  static HapticsState s;
  return s;
}
}  // namespace

void Haptics::Pulse(HapticKind kind) {
  HapticsState& s = State();
  // Bounds the record: once it holds 100001 pulses, the next one empties it and becomes the first
  // entry.
  if (s.recorded.size() > 100000) s.recorded.clear();
  s.recorded.push_back({kind, Time::timeAsDouble()});
  if (s.backend) s.backend(kind);
}

void Haptics::SetBackend(std::function<void(HapticKind)> backend) {
  State().backend = std::move(backend);
}

const std::vector<HapticPulse>& Haptics::Recorded() { return State().recorded; }

void Haptics::ClearRecorded() { State().recorded.clear(); }

}  // namespace swathe
