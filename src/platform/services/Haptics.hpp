// Haptic pulses. The game asks for a short selection pulse or a heavy impact
// pulse; the platform decides what that means. On the desktop the window
// runner installs a backend that rumbles a connected gamepad; headless runs
// and tests have none. Every request is recorded, so tests and tools can see
// what was asked for without a motor.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace swathe {

enum class HapticKind { Selection, ImpactHeavy };

struct HapticPulse {
  HapticKind kind;
  double gameTime;  // when it was asked for
};

class Haptics {
 public:
  static void Pulse(HapticKind kind);
  // The device side; null: no motor (requests are still recorded).
  static void SetBackend(std::function<void(HapticKind)> backend);
  static const std::vector<HapticPulse>& Recorded();
  static void ClearRecorded();
};

}  // namespace swathe
