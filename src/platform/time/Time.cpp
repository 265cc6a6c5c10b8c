/*
 * Turns real frame lengths into game time and physics step counts, and answers time queries from
 * the current scene's clock. Clock::BeginFrame carries game time too short for a whole step over
 * to the next frame in fixedAccumulator. The Time functions look up the clock on each call, so
 * they follow a change of scene. While inFixedStep is set, deltaTime and time report the physics
 * step's values instead of the frame's.
 */
#include "platform/time/Time.hpp"

#include <algorithm>
#include <cmath>

#include "platform/scene/Scene.hpp"

namespace swathe {

int Clock::BeginFrame(double realDelta) {
  // A negative or NaN delta counts as zero, so realTime never runs backwards.
  realDelta = std::max(0.0, realDelta);
  // The cap shortens both frame deltas, while realTime still gets the full length.
  const double accepted = std::min(realDelta, static_cast<double>(maximumDeltaTime));
  unscaledDeltaTime = static_cast<float>(accepted);
  deltaTime = static_cast<float>(accepted * timeScale);
  ++frameCount;
  time += static_cast<double>(accepted) * timeScale;
  realTime += realDelta;
  // Physics steps: whole steps of fixed game time that fit the time so far.
  fixedAccumulator += static_cast<double>(deltaTime);
  int steps = 0;
  // With steps of 0.02, a 0.05 frame gives two and leaves 0.01. Past 64 steps the rest waits for
  // later frames.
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

namespace {
Clock& CurrentClock() {
  static Clock fallback;
  Scene* s = Scene::Current();
  return s ? s->clock() : fallback;
}
}  // namespace

float Time::deltaTime() {
  const Clock& c = CurrentClock();
  return c.inFixedStep ? c.fixedDeltaTime : c.deltaTime;
}
float Time::unscaledDeltaTime() { return CurrentClock().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return CurrentClock().fixedDeltaTime; }
float Time::time() { return static_cast<float>(timeAsDouble()); }
double Time::timeAsDouble() {
  const Clock& c = CurrentClock();
  return c.inFixedStep ? c.fixedTime : c.time;
}
float Time::realtimeSinceStartup() { return static_cast<float>(CurrentClock().realTime); }
float Time::timeScale() { return CurrentClock().timeScale; }
void Time::SetTimeScale(float scale) { CurrentClock().timeScale = std::max(0.0f, scale); }
uint64_t Time::frameCount() { return CurrentClock().frameCount; }
int Time::targetFrameRate() { return CurrentClock().targetFrameRate; }
void Time::SetTargetFrameRate(int fps) { CurrentClock().targetFrameRate = fps; }
int Time::vSyncCount() { return CurrentClock().vSyncCount; }
void Time::SetVSyncCount(int count) { CurrentClock().vSyncCount = count; }

}  // namespace swathe
