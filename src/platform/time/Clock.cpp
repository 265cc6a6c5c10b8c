#include "platform/time/Clock.hpp"

#include <algorithm>

namespace swathe {

int Clock::BeginFrame(double realDelta) {
  realDelta = std::max(0.0, realDelta);
  const double accepted = std::min(realDelta, static_cast<double>(maximumDeltaTime));
  unscaledDeltaTime = static_cast<float>(accepted);
  deltaTime = static_cast<float>(accepted * timeScale);
  ++frameCount;
  time += static_cast<double>(accepted) * timeScale;
  realTime += realDelta;
  // Physics steps: whole steps of fixed game time that fit the time so far.
  fixedAccumulator += static_cast<double>(deltaTime);
  int steps = 0;
  if (fixedDeltaTime > 0) {
    const double step = fixedDeltaTime;
    // A hair of tolerance so 1/60 frames and 1/60 steps never drift by one.
    while (fixedAccumulator + 1e-9 >= step && steps < 64) {
      fixedAccumulator -= step;
      ++steps;
    }
    if (fixedAccumulator < 0) fixedAccumulator = 0;
  }
  return steps;
}

}  // namespace swathe
