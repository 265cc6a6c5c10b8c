// BasePanel: what every screen panel shares. Showing a panel activates it,
// replays its entry tweens from their start and starts the once-a-second
// refresh of its advertisement buttons; hiding it stops both.
#pragma once

#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class Tween;
class UiImage;

// One advertisement button of a panel, set in the data.
struct ButtonAdsUI {
  Ref<UiImage> buttonAdsBg;         // the button's background
  Ref<GameObject> buttonAdsBgAnim;  // optional attention animation

  void Fields(FieldVisitor& v);
};

class BasePanel : public Component {
 public:
  std::vector<Ref<Tween>> commonTweens;  // entry tweens, replayed at every Show
  std::vector<ButtonAdsUI> buttonAdsUI;

  void Fields(FieldVisitor& v) override;

  // `direct` is accepted for the callers' sake and changes nothing.
  virtual void Show(bool direct);
  virtual void Hide(bool direct);
  // Every advertisement button looks available: nothing here asks whether an
  // advertisement is ready.
  void UpdateBtnAdsBgByAds();
};

}  // namespace swathe
