// The demo panel's one handler.
#include "platform/ui/DemoPanel.hpp"

#include <cstdio>

namespace swathe {

void DemoPanel::ButtonDemo() {
  ++taps;
  if (Label* l = label.Get()) l->SetText("Taps: " + std::to_string(taps));
  // Successive taps cycle the slider through 0.25, 0.5, 0.75, 1 and 0.
  if (Slider* s = slider.Get()) s->SetValue(static_cast<float>(taps % 5) / 4.0f);
  if (Sprite* i = icon.Get()) {
    char name[32];
    // The first tap shows cutter_002; the eighth wraps back to cutter_001.
    std::snprintf(name, sizeof name, "cutter_%03d", taps % 8 + 1);
    i->SetSprite(name);
  }
  if (TweenScale* t = pop.Get()) t->Replay();
}

}  // namespace swathe
