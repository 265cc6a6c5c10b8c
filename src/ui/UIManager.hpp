// UIManager: on every vehicle. Makes the vehicle's nameplate ("You" in yellow
// for the player, the object's name in navy for an opponent) and switches
// its trail between the ground trail and the air trail by the height above
// the track.
#pragma once

#include <string>

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class BloodUI;

class UIManager : public Component {
 public:
  static constexpr Color kPlayerNameColor{1.0f, 0.91f, 0.14f, 1};
  static constexpr Color kAINameColor{0.1f, 0.14f, 0.24f, 1};
  // The pills behind the names: yellow reads on navy, navy on white.
  static constexpr Color kPlayerPlateColor{0.11f, 0.14f, 0.25f, 0.9f};
  static constexpr Color kAIPlateColor{1, 1, 1, 0.88f};

  Ref<BloodUI> bloodUI;  // made by InitUI, destroyed by DestroySelf
  bool isAI = false;
  Ref<GameObject> SkiingTrail;  // shown near the track
  Ref<GameObject> SkyflyTrail;  // shown high above it
  // The vehicle lies still for good (a wreck out of the physics step): its
  // trail stays as it is, and no ray looks for the ground under it any more.
  bool settled = false;

  void Fields(FieldVisitor& v) override {
    v("isAI", isAI);
    v("SkiingTrail", SkiingTrail);
    v("SkyflyTrail", SkyflyTrail);
  }
  // Also keeps the nameplate out of the menu: it shows from a race's start
  // to its reset, not over the menu's own level bar and buttons.
  void Update() override;

  void InitUI();
  // Whoever destroys the vehicle calls this first.
  void DestroySelf();
  // One ray straight down, at most `length` units, against the layer `name`.
  void FixedRaycasts(int length, const std::string& name);

  // How steep the track under a vehicle rises or falls at most (height per
  // unit of ground covered); the trail ray is spared while the vehicle cannot
  // have come within reach of the switch height under that bound.
  static constexpr float kSteepestGround = 1.0f;

 private:
  void ShowPlate();
  // Whether the height above the track can have crossed the switch height
  // since the last ray, counting the vehicle's own moves since then.
  bool TrailMayChange();
  void CastTrailRay(int length, LayerMask mask);

  // The switch: at most this far above the track the ground trail shows.
  static constexpr float kNearGround = 5;
  static constexpr int kTrailReach = 20;
  LayerMask groundMask_{0};
  bool groundMaskKnown_ = false;
  bool trailKnown_ = false;  // a ray has found the track since the last miss
  float trailSlack_ = 0;     // how much the height may still change unseen
  Vec3 lastPosition_{0};
};

}  // namespace swathe
