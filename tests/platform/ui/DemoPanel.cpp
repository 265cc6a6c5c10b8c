// The demo panel's one handler.
#include "DemoPanel.hpp"

#include <cstdio>

#include "platform/scene/Registry.hpp"

namespace swathe {

// Counts the tap first, so the widgets below show the new count, and skips any reference that
// resolves to null.
void DemoPanel::ButtonDemo() {
  ++taps;
  if (Label* l = label.Get()) l->SetText("Taps: " + std::to_string(taps));
  // Cycles through five stops: tap 4 gives 1.0, tap 5 returns to 0.
  if (Slider* s = slider.Get()) s->SetValue(static_cast<float>(taps % 5) / 4.0f);
  if (Sprite* i = icon.Get()) {
    char name[32];
    std::snprintf(name, sizeof name, "test_disc_%d", taps % 8 + 1);
    i->SetSprite(name);
  }
  if (TweenScale* t = pop.Get()) t->Replay();
}

void DemoPanel::Register() {
  ComponentRegistry::Register<DemoPanel>("DemoPanel");
  RegisterHandler<DemoPanel>("ButtonDemo", &DemoPanel::ButtonDemo);
}

}  // namespace swathe
