// AIController: one AI opponent. Every physics step it drives straight down
// the track at a fixed rate, sidesteps away from what a fan of six short rays
// finds, slows down while far ahead of the player and is put back just behind
// the player when far behind, so the opponents stay around the player. Hit by
// the player it is knocked out (a hurt burst, a short slow motion of the whole
// game, a replacement behind the player); a fence crashes it too; a speed pad
// throws it up.
//
// Units: world units and seconds of game time; rates are per second and are
// taken times the physics step's length.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class Collider;
class Rigidbody;

class AIController : public Component {
 public:
  // Driving rates, units per second of game time.
  static constexpr float kRunRate = 21;   // down the track
  static constexpr float kHeldRate = 10;  // while far ahead of the player
  static constexpr float kStartZoneEnd =
      20;  // world z below which it always runs and ignores contacts
  static constexpr float kFallBehind = 30;  // put back when this far behind the player
  static constexpr float kFarAhead = 20;    // held back when this far ahead
  // Slow motion: the time scale it drops to, and how fast it goes down and back up.
  static constexpr float kSlowScale = 0.2f;
  static constexpr float kSlowDownRate = 12;
  static constexpr float kRecoverRate = 8;
  static constexpr float kSlowHoldReal = 0.3f;  // real seconds after the hit before recovering
  // A crashed opponent's wreck (its vehicle, dying driver and limbs) leaves the
  // physics step once all of it lies this far behind the player, and stays in
  // the scene where it lies. No one sees it there: the camera chases 4.8 above
  // and 6.25 behind the player, looking ahead and 25 degrees down, so nothing
  // behind it is in view (the track climbs behind the player), and every part
  // of a wreck this far back is at least 3 behind it (a part reaches at most 2
  // from its body's origin; the camera trails its place by under a unit at
  // full speed). The player only drives forward. A put-back opponent (it lands
  // 5 to 45 behind) that comes down where a resting wreck lies goes through
  // it, out of sight, instead of tumbling over it. A tumbling figure makes a
  // physics step three times as dear while it is simulated, so it rests as
  // soon as it is out of sight.
  static constexpr float kWreckRestDistance = 12;
  // A fresh wreck stays in the step this long (game seconds) wherever it lies:
  // its dying figure sets itself up before its first frame (the limbs turn
  // into kinematic triggers), and a frame holds at most a third of a second of
  // game time, so by then that has happened at every frame rate and the wreck
  // leaves the world in the same state whatever the frames were.
  static constexpr double kWreckSettleTime = 0.5;

  Ref<GameObject> gears;                // stands for the opponent in the catch-up and the crash
  Ref<GameObject> playerModel;          // the driver figure
  TemplateOf<GameObject> PlayerPrefab;  // the dying driver: "Die" and a rigid body
  bool isDamage = false;
  float mInitSpeed = 0, mRunSpeed = 0;  // kept for the templates; the rates above drive
  LayerMask mCarLayers;                 // what the steering fan looks for
  // The obstacle fan: cast, then overwritten by the car fan (only the car fan steers).
  LayerMask mObstacleLayers;
  int mWideRayLength = 20, mTightRayLength = 20, mSideRayLength = 3;
  float currentSpeed = 0;
  float targetSpeed = 0;
  Vec3 movement{0, 0, 0};
  Ref<Rigidbody> playerRigidbodyAI;
  Ref<AIController> aiCtrl;
  float speed = 5;  // sidestep rate, units per second
  float rayInput = 0;
  bool IsThanPlayer = false;
  bool IsLunYI = false;  // the driver sits in a chair
  bool isClick = false;
  Vec3 moveFoward{0, 0, 0};

  void Fields(FieldVisitor& v) override {
    v("gears", gears);
    v("playerModel", playerModel);
    v("PlayerPrefab", PlayerPrefab);
    v("mInitSpeed", mInitSpeed);
    v("mRunSpeed", mRunSpeed);
    v("mCarLayers", mCarLayers);
    v("mObstacleLayers", mObstacleLayers);
    v("mWideRayLength", mWideRayLength);
    v("mTightRayLength", mTightRayLength);
    v("mSideRayLength", mSideRayLength);
    v("IsLunYI", IsLunYI);
  }
  void Start() override;
  void FixedUpdate() override;
  void OnTriggerEnter(Collider& other) override;

  void StartRunAI();
  // The catch-up rule: put back behind the player when far behind, held when far ahead.
  void AILogic();
  // The levelling ray: rights the opponent as it drops onto the ground.
  void FixedRaycasts(int length);
  // The steering fan; sets rayInput.
  void FixedRaycasts(int wideRayLength, int tightRayLength, int sideRayLength,
                     LayerMask obstacleLayers);
  // The crash: the driver thrown off, the vehicle loose, driving over.
  void SetAIOver();
  // True once the wreck has left the physics step.
  bool wreckAtRest() const { return wreckAtRest_; }

  Routine SlowCamera();
  Routine TimeOver();
  Routine RecoverCamera();

  // The fan's sum from the six rays' hit distances (negative: no hit), in the
  // order wide right, wide left, tight right, tight left, side right, side left.
  static float FanInput(const float distance[6], float wide, float tight, float side);

 private:
  void PlayDriver(const char* state);
  void SpawnReplacement();
  void KnockOut();
  void RestWreckWhenFarBehind();

  // Which knock-out's slow motion this opponent runs, and the latest one's.
  uint32_t slowMotion_ = 0;
  static uint32_t slowMotionLatest_;
  // The wreck's bodies, while it still takes part in the physics step.
  std::vector<Ref<Rigidbody>> wreckBodies_;
  bool wreckBodiesFound_ = false;
  bool wreckAtRest_ = false;
  double crashedAt_ = 0;  // game time of the crash
};

}  // namespace swathe
