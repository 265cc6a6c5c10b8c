// PlayerController: the player's vehicle. Drives forward at a fixed speed once
// the race starts, sideways as the player steers, tilts its steering part
// toward the turn, rights itself over the ground, publishes its speeds for the
// camera, crashes on fences and is thrown up by speed pads.
//
// Speeds are per second of game time. Every physics step picks the velocity
// from the frame's steering and moves the body by velocity x the step's
// length, so a frame with several steps (a slow frame) or none (a fast one, or
// slow motion) still drives the same distance per second of game time.
#pragma once

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class Rigidbody;
class TouchEvent;

class PlayerController : public Component {
 public:
  // Driving speeds in units per second of game time: forward once running,
  // and sideways at full steering. Whatever plans a path for the vehicle (the
  // bot) reads them here.
  static constexpr float kForwardSpeed = 20;
  static constexpr float kSideSpeed = 3.5f;

  Ref<GameObject> gears;                // cutter gears: box collider and rigid body
  Ref<GameObject> playerModel;          // the seated driver figure
  TemplateOf<GameObject> PlayerPrefab;  // the dying figure
  Ref<GameObject> YuGangRotate;         // the steering part
  bool IsLunYI = false;                 // the driver sits in a chair
  int extendGearCount = 5;
  bool isDamage = false;
  float mInitSpeed = 6;
  float mRunSpeed = 6;
  float currentSpeedX = 0, currentSpeedY = 0, currentSpeedZ = 0;
  float targetSpeed = 0;
  // The velocities each physics step applies (units per second of game
  // time); zero until StartRun.
  Vec3 movement{0, 0, 0};    // sideways
  Vec3 moveFoward{0, 0, 0};  // forward
  Ref<Rigidbody> playerRigidbody;
  bool isClick = false;
  Quat targetAngels{1, 0, 0, 0};
  Ref<GameObject> trans2;
  Quat rot2{1, 0, 0, 0};
  bool isAddSpeed = false;
  // The vehicle drives on wheels of its own (WheeledDriver): this component
  // then neither moves nor levels the body, and keeps the race rules.
  bool wheelDriven = false;
  float PosX = 0, PosY = 0, PosZ = 0;
  float velocityX = 0, velocityY = 0, velocityZ = 0;

  void Fields(FieldVisitor& v) override {
    v("gears", gears);
    v("playerModel", playerModel);
    v("PlayerPrefab", PlayerPrefab);
    v("YuGangRotate", YuGangRotate);
    v("IsLunYI", IsLunYI);
    v("extendGearCount", extendGearCount);
    v("mInitSpeed", mInitSpeed);
    v("mRunSpeed", mRunSpeed);
    v("wheelDriven", wheelDriven);
  }
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const Collision& collision) override;

  void StartRun();
  void SetPlayerOver();
  void FixedRaycasts(int length);
  Routine TimeOverForEffect();

 private:
  void PlayDriver(const char* state);
  // The steer this frame: the touch slide's direction, else the axis.
  float Steer();
  // Leans the body (and the gears below it) towards the steer, per step.
  void Lean(float h, float dt);
  void Contact(GameObject& other);
  Ref<TouchEvent> touch_;
  float smoothedSteer_ = 0;
  // The ground layer's mask, looked up once: a scene's layers are fixed when it loads.
  LayerMask groundMask_{0};
  bool groundMaskKnown_ = false;
};

}  // namespace swathe
