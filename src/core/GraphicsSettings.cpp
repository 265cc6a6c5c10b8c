/*
 * Holds the anti-aliasing and render scale choices in two layers: the stored value and an optional
 * launch flag that hides it for this run. Msaa and RenderScale resolve the two, and Apply hands
 * the result to the renderer after each change made through the methods here. Save writes only the
 * stored layer, so a flag never reaches the store.
 */
#include "core/GraphicsSettings.hpp"

#include <algorithm>
#include <iterator>

#include "platform/render/Renderer.hpp"
#include "platform/store/Store.hpp"

namespace swathe {

int GraphicsSettings::msaa = 0;
int GraphicsSettings::renderScale = 100;

namespace {
std::optional<int> gMsaaFlag;
std::optional<int> gScaleFlag;

// The next of `choices` above `value`, round to the first.
template <size_t N>
int Next(const int (&choices)[N], int value) {
  // Needs the choices in ascending order. A value between two choices moves up to the next, 55 to
  // 60; one at or above the last wraps to the first, so 16 samples go to 0.
  const int* at = std::upper_bound(std::begin(choices), std::end(choices), value);
  return at == std::end(choices) ? choices[0] : *at;
}
}  // namespace

bool GraphicsSettings::ValidMsaa(int samples) {
  return samples == 0 || samples == 2 || samples == 4 || samples == 8 || samples == 16;
}

bool GraphicsSettings::ValidRenderScale(int percent) {
  return percent >= kMinScale && percent <= 100;
}

int GraphicsSettings::Msaa() { return gMsaaFlag.value_or(msaa); }
int GraphicsSettings::RenderScale() { return gScaleFlag.value_or(renderScale); }

std::string GraphicsSettings::MsaaName() {
  const int s = Msaa();
  return s == 0 ? "Off" : std::to_string(s) + "x";
}

std::string GraphicsSettings::RenderScaleName() { return std::to_string(RenderScale()) + "%"; }

void GraphicsSettings::SetLaunchFlags(std::optional<int> msaaFlag,
                                      std::optional<int> renderScaleFlag) {
  gMsaaFlag = msaaFlag;
  gScaleFlag = renderScaleFlag;
  Apply();
}

// Changes only the values in memory and the renderer; the store keeps the old choices until Save
// is called.
void GraphicsSettings::ResetToDefaults() {
  msaa = 0;
  renderScale = 100;
  gMsaaFlag.reset();
  gScaleFlag.reset();
  Apply();
}

void GraphicsSettings::Load(Store& store) {
  const int samples = store.GetInt("Msaa", 0);
  msaa = ValidMsaa(samples) ? samples : 0;
  const int scale = store.GetInt("RenderScale", 100);
  renderScale = ValidRenderScale(scale) ? scale : 100;
  Apply();
}

void GraphicsSettings::StepMsaa() {
  // The value in effect must be read before the flag is dropped: with 4 from the flag and 0
  // stored, the step gives 8, not 2. Dropping the flag then lets the new choice show.
  // StepRenderScale follows the same order.
  msaa = Next(kMsaaChoices, Msaa());
  gMsaaFlag.reset();
  Apply();
  Save();
}

void GraphicsSettings::StepRenderScale() {
  renderScale = Next(kScaleChoices, RenderScale());
  gScaleFlag.reset();
  Apply();
  Save();
}

void GraphicsSettings::Apply() {
  SceneQuality q;
  q.samples = Msaa();
  q.scalePercent = RenderScale();
  Renderer::SetQuality(q);
}

void GraphicsSettings::Save() {
  Store& store = Store::Main();
  store.SetInt("Msaa", msaa);
  store.SetInt("RenderScale", renderScale);
  store.Save();
}

}  // namespace swathe
