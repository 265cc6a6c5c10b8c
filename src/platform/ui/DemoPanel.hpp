// A small panel component that exercises the toolkit end to end (the
// DemoPanel.json template): its button handler counts taps, steps the slider,
// swaps the cutter picture and replays the panel's pop tween.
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
};

}  // namespace swathe
