// ComfortSettings: the player's comfort and accessibility choices, kept in the
// progress store beside the sound and vibration switches and read the moment
// they change. At their defaults the game plays exactly as it always has.
//   steering slide   how far a finger slides for full steering: any slide
//                    (the default), or a share of the screen's width, so the
//                    steer follows the finger in between
//   smoothing        eases the steering in over a short time (default off)
//   reduce motion    no camera sway or streaks, milder and shorter knock-out
//                    slow motion, fewer cut particles
//   HUD scale        the in-race HUD at 80 to 150 percent (fits the width)
//   colour mode      off, or a palette for one of three kinds of colour
//                    blindness (ColourModes)
//   text scale       the menus' and panels' texts at 80 to 150 percent, each
//                    within its box (PanelTextScale)
// Store keys: "SteerSlide", "SteerSmoothing" (choice numbers), "ReduceMotion"
// (0/1), "HudScale" (percent), "ColourMode" (0 off, 1 protan, 2 deutan,
// 3 tritan), "TextScale" (percent). Stored values outside their range read as
// the default.
#pragma once

#include <string>

namespace swathe {

class Store;

struct ComfortSettings {
  static constexpr int kSlideChoices = 4;
  static constexpr int kSmoothingChoices = 3;
  static constexpr int kHudScales[] = {80, 90, 100, 115, 130, 150};

  static int steerSlide;      // 0..kSlideChoices-1
  static int steerSmoothing;  // 0..kSmoothingChoices-1
  static bool reduceMotion;
  static int hudScale;   // percent, one of kHudScales
  static int textScale;  // percent, one of kHudScales

  // Share of the screen's width a slide needs for full steering; 0: any.
  static float SlideShare();
  // Seconds over which the steering eases to where the player asks; 0: at once.
  static float SmoothingSeconds();
  static std::string SlideName();
  static std::string SmoothingName();

  // The colour mode lives in ColourModes (it redraws the scene when set).
  static void ResetToDefaults();
  static void Load(Store& store);
  // Writes every value and saves the store.
  static void Save();
};

}  // namespace swathe
