/*
 * Turns each button press into one step of a choice and keeps the panel's texts in line with it.
 * The handlers change a static setting or ask its owner to step it, then call UpdateLabels, which
 * reads every choice back, so the panel holds no copy of its own. The scaling components are not
 * told of a change: they read ComfortSettings in their per-frame hooks, so a press on a scale
 * button reaches them without a call.
 */
#include "ui/ComfortPanel.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "core/ColourModes.hpp"
#include "core/ComfortSettings.hpp"
#include "core/GraphicsSettings.hpp"
#include "platform/base/Screen.hpp"
#include "platform/input/Input.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {

void ComfortPanel::Fields(FieldVisitor& v) {
  BasePanel::Fields(v);
  v("slideLabel", slideLabel);
  v("smoothingLabel", smoothingLabel);
  v("motionLabel", motionLabel);
  v("hudScaleLabel", hudScaleLabel);
  v("textScaleLabel", textScaleLabel);
  v("colourLabel", colourLabel);
  v("msaaLabel", msaaLabel);
  v("renderScaleLabel", renderScaleLabel);
}

void ComfortPanel::Show(bool direct) {
  BasePanel::Show(direct);
  UpdateLabels();
}

void ComfortPanel::UpdateLabels() {
  if (Label* l = slideLabel.Get()) l->SetText(ComfortSettings::SlideName());
  if (Label* l = smoothingLabel.Get()) l->SetText(ComfortSettings::SmoothingName());
  if (Label* l = motionLabel.Get()) l->SetText(ComfortSettings::reduceMotion ? "On" : "Off");
  if (Label* l = hudScaleLabel.Get()) l->SetText(std::to_string(ComfortSettings::hudScale) + "%");
  if (Label* l = textScaleLabel.Get()) l->SetText(std::to_string(ComfortSettings::textScale) + "%");
  if (Label* l = colourLabel.Get()) l->SetText(ColourModes::Name(ColourModes::Current()));
  if (Label* l = msaaLabel.Get()) l->SetText(GraphicsSettings::MsaaName());
  if (Label* l = renderScaleLabel.Get()) l->SetText(GraphicsSettings::RenderScaleName());
}

void ComfortPanel::ButtonComfort() { Show(false); }
void ComfortPanel::ButtonComfortClose() { Hide(false); }

void ComfortPanel::ButtonSteerSlide() {
  // The remainder wraps the last choice, kSlideChoices - 1, back to 0.
  ComfortSettings::steerSlide = (ComfortSettings::steerSlide + 1) % ComfortSettings::kSlideChoices;
  ComfortSettings::Save();
  UpdateLabels();
}

void ComfortPanel::ButtonSteerSmoothing() {
  ComfortSettings::steerSmoothing =
      (ComfortSettings::steerSmoothing + 1) % ComfortSettings::kSmoothingChoices;
  ComfortSettings::Save();
  UpdateLabels();
}

void ComfortPanel::ButtonReduceMotion() {
  ComfortSettings::reduceMotion = !ComfortSettings::reduceMotion;
  ComfortSettings::Save();
  UpdateLabels();
}

namespace {
// Returns the entry after `percent` in kHudScales. The last entry wraps to the first, and a value
// that is not in the list also goes to the first. The test for `end` comes first because `at + 1`
// may not be formed from it.
int NextScale(int percent) {
  const int* begin = std::begin(ComfortSettings::kHudScales);
  const int* end = std::end(ComfortSettings::kHudScales);
  const int* at = std::find(begin, end, percent);
  return (at == end || at + 1 == end) ? *begin : *(at + 1);
}
}  // namespace

void ComfortPanel::ButtonHudScale() {
  ComfortSettings::hudScale = NextScale(ComfortSettings::hudScale);
  ComfortSettings::Save();
  UpdateLabels();
}

void ComfortPanel::ButtonTextScale() {
  // The text scale steps through the same list as the HUD scale.
  ComfortSettings::textScale = NextScale(ComfortSettings::textScale);
  ComfortSettings::Save();
  UpdateLabels();
}

void ComfortPanel::ButtonColourMode() {
  // Stepping by number reaches each mode only while the ColourMode values run from 0 to kCount - 1
  // without gaps.
  const int next = (static_cast<int>(ColourModes::Current()) + 1) % ColourModes::kCount;
  ColourModes::Set(static_cast<ColourMode>(next));
  ComfortSettings::Save();
  UpdateLabels();
}

void ComfortPanel::ButtonMsaa() {
  GraphicsSettings::StepMsaa();
  UpdateLabels();
}

void ComfortPanel::ButtonRenderScale() {
  GraphicsSettings::StepRenderScale();
  UpdateLabels();
}

float HudScale::ScaleFor(float canvasWidth) const {
  const float wanted = ComfortSettings::hudScale / 100.0f;
  // A needWidth of 0 or less switches the room limit off and keeps the division below from
  // dividing by zero.
  if (needWidth <= 0) return wanted;
  // Never below the launch size for want of room: at 100 % the layout fits.
  const float room = std::max(1.0f, canvasWidth / needWidth);
  // With needWidth 880, a canvas 1080 units wide has room for about 1.23, so a choice of 120 %
  // gives 1.2 and 150 % gives 1.23. A choice below 100 % passes unchanged, as room is at least 1.
  return std::min(wanted, room);
}

void HudScale::LateUpdate() {
  const Canvas* canvas = canvas_.InParent(gameObject());
  const Vec2 screen(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
  const float k = canvas ? canvas->ScaleFactor(screen) : 1.0f;
  // Pixels divided by the canvas's factor give reference units: 1440 pixels at 1.5 are 960 units.
  // Without a canvas pixels count as units, and a factor that is not positive falls back to 1080.
  const float s = ScaleFor(k > 0 ? screen.x / k : 1080.0f);
  transform().SetLocalScale(Vec3(s, s, 1));
}

namespace {
void FindLabels(GameObject& g, const std::vector<std::string>& except, bool top,
                std::vector<Ref<Label>>& out) {
  // Only direct children of the root are tested against `except`; a match skips its whole subtree,
  // while the same name deeper down has no effect.
  if (top && std::find(except.begin(), except.end(), g.name()) != except.end()) return;
  if (Label* l = g.GetComponent<Label>()) out.emplace_back(l);
  for (size_t i = 0; i < g.childCount(); ++i) FindLabels(*g.child(i), except, false, out);
}
}  // namespace

void PanelTextScale::Update() {
  const float scale = ComfortSettings::textScale / 100.0f;
  GameObject& root = *gameObject();
  const uint64_t shape = root.structureStamp();
  // walked_ forces the first walk whatever the first stamp is. The walk starts at the children, so
  // a label on the root itself is not collected.
  if (!walked_ || shape != shape_) {
    walked_ = true;
    shape_ = shape;
    labels_.clear();
    for (size_t i = 0; i < root.childCount(); ++i)
      FindLabels(*root.child(i), except, true, labels_);
  } else if (scale == applied_) {
    return;  // the same labels have this scale already
  }
  applied_ = scale;
  // After a walk all labels found get the scale, new or not; a label that has gone since reads as
  // null and is skipped.
  for (const Ref<Label>& ref : labels_)
    if (Label* l = ref.Get()) l->textScale = scale;
}

}  // namespace swathe
