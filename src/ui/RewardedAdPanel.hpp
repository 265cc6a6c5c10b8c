// RewardedAdPanel: presents the desktop ad placeholder (PlaceholderAds) full
// screen while the ad service has one up: a countdown, "Skip" to leave without
// the reward, and "Close" once the countdown has run out, which earns it.
// Sits on an object that stays active; only `placeholder` is switched.
#pragma once

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class Label;

class RewardedAdPanel : public Component {
 public:
  Ref<GameObject> placeholder;  // the full-screen cover
  Ref<Label> countdownLabel;
  Ref<GameObject> skipButton;   // shown while the countdown runs
  Ref<GameObject> closeButton;  // shown once it has run out

  void Fields(FieldVisitor& v) override;
  void Update() override;

  void ButtonAdSkip();
  void ButtonAdClose();
};

}  // namespace swathe
