// SpeedCues: what makes a race feel fast without touching it. Wind streaks
// and dust fly past the screen's edges once the vehicle is up to speed, the
// view widens for a moment on a speed pad, and it sways gently with the
// speed and leans into the steering. All of it is a render-only nudge of the
// camera (Camera::viewNudge and friends) and widgets on a canvas of its own:
// the camera rig's pose, the race and its report stay exactly as they are.
// Its draws come from a stream of its own, never the game's random source.
// Reduce motion (a comfort setting) leaves only the pad's field-of-view kick,
// at half strength.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class TouchEvent;

class Camera;
class UiImage;
class UiRect;

class SpeedCues : public Component {
 public:
  Ref<Camera> mCamera;
  int streakCount = 14;
  float cueSpeed = 12;        // units per second from which the streaks show
  float fullSpeed = 22;       // ... and are at their strongest
  float padKick = 7;          // degrees of extra field of view on a pad
  float padKickDecay = 2.5f;  // per second
  float swayRoll = 0.6f;      // degrees at full speed
  float steerLean = 1.5f;     // degrees at full steering

  void Fields(FieldVisitor& v) override;
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

  // How strongly the cues show at a speed along the track: 0 below cueSpeed,
  // 1 from fullSpeed.
  float Strength(float speed) const;
  float fieldOfViewKick() const { return kick_; }
  // Streaks shown this frame, for tests.
  int visibleStreaks() const;

 private:
  struct Streak {
    Ref<GameObject> object;
    Ref<UiRect> rect;  // the object's own, made with it
    Ref<UiImage> image;
    float x = 0, y = 0;    // 0..1 across and down the screen
    float vx = 0, vy = 0;  // per second
    float life = 0;
    bool dust = false;
  };
  float Draw();  // 0..1 from the cues' own stream
  void Respawn(Streak& s);
  void Clear();

  std::vector<Streak> streaks_;
  CachedComponent<TouchEvent> touch_;  // on the player's vehicle
  uint32_t rng_ = 0x9e3779b9u;
  float kick_ = 0;
  float strength_ = 0;
  float lean_ = 0;
  float clock_ = 0;
  bool lastPad_ = false;
};

}  // namespace swathe
