// ComfortPanel: the comfort and accessibility choices, opened from the
// settings (ButtonComfort). Each button steps its choice on, shows it on its
// label, applies it at once and stores it (ComfortSettings).
//
// HudScale sits on a HUD group and scales it to the chosen HUD scale, less
// when the screen is too narrow for the group at that size.
#pragma once

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"
#include "ui/BasePanel.hpp"

namespace swathe {

class Label;

class ComfortPanel : public BasePanel {
 public:
  Ref<Label> slideLabel;
  Ref<Label> smoothingLabel;
  Ref<Label> motionLabel;
  Ref<Label> hudScaleLabel;

  void Fields(FieldVisitor& v) override;
  void Show(bool direct) override;
  void UpdateLabels();

  void ButtonComfort();  // opens the panel
  void ButtonComfortClose();
  void ButtonSteerSlide();
  void ButtonSteerSmoothing();
  void ButtonReduceMotion();
  void ButtonHudScale();
};

class HudScale : public Component {
 public:
  float needWidth = 880;  // reference units the group needs at 100 %

  void Fields(FieldVisitor& v) override { v("needWidth", needWidth); }
  void LateUpdate() override;
  // The scale for a canvas `canvasWidth` reference units wide.
  float ScaleFor(float canvasWidth) const;
};

}  // namespace swathe
