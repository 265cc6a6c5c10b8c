// UIKnivesItem: one entry of the cutter collection. Locked, in use or
// available, worked out from the progress store at every refresh. A locked
// entry names its unlock level and offers a rewarded advertisement; only an
// ad watched to its end unlocks the cutter.
#pragma once

#include <string>

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/time/Routine.hpp"

namespace swathe {

class Label;
class UiImage;

enum class KnifeState { Locked, InUse, Available };

class UIKnivesItem : public Component {
 public:
  std::string knifeId = "001";
  Ref<Label> knifeUnlockTip;
  Ref<GameObject> selectBg;
  Ref<GameObject> unlockAnchor;
  Ref<GameObject> lockAnchor;
  Ref<GameObject> selectAnchor;
  Ref<GameObject> unSelectAnchor;
  Ref<UiImage> knifeSprite;  // optional: shows "cutter_" + knifeId

  void Fields(FieldVisitor& v) override;

  void UpdateUI();
  void ButtonKnife();
  // A locked entry's ad button: asks the ad service for one rewarded ad.
  void ButtonWatchAds();
  void PlayAdsSuccess();

  // The state the last refresh showed.
  KnifeState state() const { return state_; }
  // True while a tap on the locked entry shakes its lock (about 0.4 s).
  bool shaking() const { return shaking_; }

 private:
  Routine ShakeLock();

  KnifeState state_ = KnifeState::Locked;
  bool shaking_ = false;
  Vec3 lockRest_{0, 0, 0};  // where the lock sits when not shaking
};

}  // namespace swathe
