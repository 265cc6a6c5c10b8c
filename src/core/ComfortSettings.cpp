/*
 * Holds the comfort choices in static fields, checks stored values against the allowed ones and
 * writes them back. Load starts from the defaults and takes over only what passes, so one bad
 * entry costs only its own setting. The steering choices are kept as table indexes; the getters
 * turn them into numbers and labels. The colour mode has no field here and goes through
 * ColourModes both ways.
 */
#include "core/ComfortSettings.hpp"

#include <algorithm>
#include <iterator>

#include "core/ColourModes.hpp"
#include "platform/store/Store.hpp"

namespace swathe {

int ComfortSettings::steerSlide = 0;
int ComfortSettings::steerSmoothing = 0;
bool ComfortSettings::reduceMotion = false;
int ComfortSettings::hudScale = 100;
int ComfortSettings::textScale = 100;

namespace {
// Indexed by steerSlide: choice 2 is 0.12, or 120 pixels on a screen 1000 wide.
constexpr float kSlideShares[ComfortSettings::kSlideChoices] = {0, 0.06f, 0.12f, 0.22f};
constexpr const char* kSlideNames[ComfortSettings::kSlideChoices] = {"Any", "Short", "Medium",
                                                                     "Long"};
constexpr float kSmoothing[ComfortSettings::kSmoothingChoices] = {0, 0.08f, 0.2f};
constexpr const char* kSmoothingNames[ComfortSettings::kSmoothingChoices] = {"Off", "Light",
                                                                             "Strong"};

// Accepts listed steps only: 115 passes, 110 does not. Load uses it for both scales.
bool IsHudScale(int percent) {
  return std::find(std::begin(ComfortSettings::kHudScales), std::end(ComfortSettings::kHudScales),
                   percent) != std::end(ComfortSettings::kHudScales);
}
}  // namespace

// The field is public and may hold any int, so the clamp keeps the index inside the table.
float ComfortSettings::SlideShare() { return kSlideShares[std::clamp(steerSlide, 0, 3)]; }
float ComfortSettings::SmoothingSeconds() { return kSmoothing[std::clamp(steerSmoothing, 0, 2)]; }
std::string ComfortSettings::SlideName() { return kSlideNames[std::clamp(steerSlide, 0, 3)]; }
std::string ComfortSettings::SmoothingName() {
  return kSmoothingNames[std::clamp(steerSmoothing, 0, 2)];
}

void ComfortSettings::ResetToDefaults() {
  steerSlide = 0;
  steerSmoothing = 0;
  reduceMotion = false;
  hudScale = 100;
  textScale = 100;
  ColourModes::Set(ColourMode::Off);
}

void ComfortSettings::Load(Store& store) {
  ResetToDefaults();
  const int slide = store.GetInt("SteerSlide", 0);
  if (slide >= 0 && slide < kSlideChoices) steerSlide = slide;
  const int smoothing = store.GetInt("SteerSmoothing", 0);
  if (smoothing >= 0 && smoothing < kSmoothingChoices) steerSmoothing = smoothing;
  const int reduce = store.GetInt("ReduceMotion", 0);
  reduceMotion = reduce == 1;
  const int scale = store.GetInt("HudScale", 100);
  if (IsHudScale(scale)) hudScale = scale;
  const int text = store.GetInt("TextScale", 100);
  if (IsHudScale(text)) textScale = text;
  const int colours = store.GetInt("ColourMode", 0);
  // Off needs no call, since the reset above has already set it.
  if (colours > 0 && colours < ColourModes::kCount)
    ColourModes::Set(static_cast<ColourMode>(colours));
}

// Writes to the main store, whichever store Load was given.
void ComfortSettings::Save() {
  Store& store = Store::Main();
  store.SetInt("SteerSlide", steerSlide);
  store.SetInt("SteerSmoothing", steerSmoothing);
  store.SetInt("ReduceMotion", reduceMotion ? 1 : 0);
  store.SetInt("HudScale", hudScale);
  store.SetInt("TextScale", textScale);
  store.SetInt("ColourMode", static_cast<int>(ColourModes::Current()));
  store.Save();
}

}  // namespace swathe
