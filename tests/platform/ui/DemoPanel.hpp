// A small panel component that exercises the toolkit end to end (the
// DemoPanel.json template beside it): its button handler counts taps, steps the
// slider, swaps the picture for the next test sprite and replays the panel's
// pop tween. Test data: the game neither ships nor registers it.
#pragma once

#include <string>

#include "platform/ui/Tween.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {

class DemoPanel : public Component {
 public:
  Ref<Label> label;
  Ref<Slider> slider;
  Ref<Sprite> icon;
  Ref<TweenScale> pop;
  int taps = 0;

  void Fields(FieldVisitor& v) override {
    v("label", label);
    v("slider", slider);
    v("icon", icon);
    v("pop", pop);
    v("taps", taps);
  }
  void ButtonDemo();
  // Registers the component and its handler (safe to call again).
  static void Register();
};

}  // namespace swathe
