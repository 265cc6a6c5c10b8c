/*
 * Looks up the clock of the current scene anew on each call, so results follow a scene change and
 * the setters write to that scene's own clock. deltaTime() and timeAsDouble() switch to the
 * fixed-step values while inFixedStep is set.
 */
#include "platform/scene/Time.hpp"

#include <algorithm>

#include "platform/scene/Scene.hpp"

namespace swathe {

namespace {
// Returned by reference so setters reach the clock itself; without a scene they change the one
// static fallback, which keeps the value.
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
// A negative scale is stored as 0: -0.5 becomes 0, 2 stays 2.
void Time::SetTimeScale(float scale) { CurrentClock().timeScale = std::max(0.0f, scale); }
uint64_t Time::frameCount() { return CurrentClock().frameCount; }
int Time::targetFrameRate() { return CurrentClock().targetFrameRate; }
void Time::SetTargetFrameRate(int fps) { CurrentClock().targetFrameRate = fps; }
int Time::vSyncCount() { return CurrentClock().vSyncCount; }
void Time::SetVSyncCount(int count) { CurrentClock().vSyncCount = count; }

}  // namespace swathe
