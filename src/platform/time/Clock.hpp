// Game time as data. Scaled time advances by real time x timeScale; the physics
// step has a fixed length in scaled time, so slow motion gives fewer steps per
// real second. Each scene owns a Clock and advances it once a frame; game code
// reads the current scene's through Time (platform/scene/Time.hpp).
#pragma once

#include <cstdint>

namespace swathe {

struct Clock {
  double time = 0;       // scaled seconds since the scene started (at the frame's start)
  double realTime = 0;   // unscaled seconds since the scene started
  double fixedTime = 0;  // scaled time of the current/last physics step
  float deltaTime = 0;   // scaled length of this frame
  float unscaledDeltaTime = 0;
  float fixedDeltaTime = 0.02f;  // physics step length, scaled seconds
  float timeScale = 1;
  float maximumDeltaTime = 1.0f / 3.0f;  // longest frame the game time accepts
  uint64_t frameCount = 0;
  int targetFrameRate = 60;
  int vSyncCount = 0;
  bool inFixedStep = false;
  double fixedAccumulator = 0;

  // Advances the clock by one frame of `realDelta` seconds; returns the number
  // of physics steps this frame runs.
  int BeginFrame(double realDelta);
};

}  // namespace swathe
