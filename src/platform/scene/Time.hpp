// The current scene's clock, for game code: Time::deltaTime() and the rest
// read the Clock of Scene::Current() (a still clock when there is none).
#pragma once

#include <cstdint>

namespace swathe {

class Time {
 public:
  // Inside a physics step deltaTime() is the step length, as game code expects.
  static float deltaTime();
  static float unscaledDeltaTime();
  static float fixedDeltaTime();
  static float time();
  static double timeAsDouble();
  static float realtimeSinceStartup();
  static float timeScale();
  static void SetTimeScale(float scale);
  static uint64_t frameCount();
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);
  static int vSyncCount();
  static void SetVSyncCount(int count);
};

}  // namespace swathe
