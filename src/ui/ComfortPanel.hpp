// ComfortPanel: the comfort and accessibility choices, opened from the
// settings (ButtonComfort). Each button steps its choice on, shows it on its
// label, applies it at once and stores it (ComfortSettings; the anti-aliasing
// and render scale of the scene in GraphicsSettings).
//
// HudScale sits on a HUD group and scales it to the chosen HUD scale, less
// when the screen is too narrow for the group at that size.
//
// PanelTextScale sits on a canvas (or any group) and gives every label under
// it the chosen text scale, except under the children named in "except" (the
// HUD, which has a scale of its own). Each label grows only as far as its
// rect holds it (Label::DrawnFontSize). A label's text scale is this
// component's to set: it is given again only when the choice or the labels change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/ui/Widgets.hpp"
#include "ui/BasePanel.hpp"

namespace swathe {

class Label;

class ComfortPanel : public BasePanel {
 public:
  Ref<Label> slideLabel;
  Ref<Label> smoothingLabel;
  Ref<Label> motionLabel;
  Ref<Label> hudScaleLabel;
  Ref<Label> textScaleLabel;
  Ref<Label> colourLabel;
  Ref<Label> msaaLabel;
  Ref<Label> renderScaleLabel;

  void Fields(FieldVisitor& v) override;
  void Show(bool direct) override;
  void UpdateLabels();

  void ButtonComfort();  // opens the panel
  void ButtonComfortClose();
  void ButtonSteerSlide();
  void ButtonSteerSmoothing();
  void ButtonReduceMotion();
  void ButtonHudScale();
  void ButtonTextScale();
  void ButtonColourMode();
  void ButtonMsaa();
  void ButtonRenderScale();
};

class HudScale : public Component {
 public:
  float needWidth = 880;  // reference units the group needs at 100 %

  void Fields(FieldVisitor& v) override { v("needWidth", needWidth); }
  void LateUpdate() override;
  // The scale for a canvas `canvasWidth` reference units wide.
  float ScaleFor(float canvasWidth) const;

 private:
  CachedComponent<Canvas> canvas_;
};

class PanelTextScale : public Component {
 public:
  std::vector<std::string> except;  // names of children left alone

  void Fields(FieldVisitor& v) override { v("except", except); }
  // Also while the game is held, so the pause panel's texts follow too.
  bool RunsWhileHeld() const override { return true; }
  void Update() override;

 private:
  // The labels found by the last walk, and the tree's structure stamp then:
  // the walk for labels (a type test per component) runs again only when the
  // tree's objects, their names or their components change.
  std::vector<Ref<Label>> labels_;
  uint64_t shape_ = 0;
  bool walked_ = false;
  float applied_ = 0;  // the scale the labels were given last
};

}  // namespace swathe
