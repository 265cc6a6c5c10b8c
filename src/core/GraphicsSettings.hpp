// GraphicsSettings: how the 3D scene is drawn, kept in the progress store
// beside the comfort choices and applied from the next frame on (no restart).
//   anti-aliasing  multisampling of the scene: off (the default), 2x, 4x or 8x
//                  (16x from the flag or a stored value)
//   render scale   the scene drawn at 50 to 100 percent of the window's size and
//                  scaled up to it, for slow GPUs and software GL; the menus and
//                  the HUD stay at full size. 100 % (the default) draws as always.
// Store keys: "Msaa" (samples: 0, 2, 4, 8, 16) and "RenderScale" (percent,
// 50..100); stored values outside those read as the default. --msaa and
// --render-scale choose for one run without storing anything; a tap on the
// setting's button is the player's choice again, applied and stored.
#pragma once

#include <optional>
#include <string>

namespace swathe {

class Store;

struct GraphicsSettings {
  static constexpr int kMsaaChoices[] = {0, 2, 4, 8};
  static constexpr int kScaleChoices[] = {50, 60, 70, 80, 90, 100};
  static constexpr int kMinScale = 50;

  // The stored choices.
  static int msaa;
  static int renderScale;

  // What this run uses: a launch flag, else the stored choice.
  static int Msaa();
  static int RenderScale();
  static std::string MsaaName();         // "Off", "4x"
  static std::string RenderScaleName();  // "70%"

  static bool ValidMsaa(int samples);
  static bool ValidRenderScale(int percent);

  // The launch flags for this run (none: the stored choices rule).
  static void SetLaunchFlags(std::optional<int> msaa, std::optional<int> renderScale);
  // The defaults, no launch flags.
  static void ResetToDefaults();
  // The stored choices (launch flags stay), applied.
  static void Load(Store& store);
  // Steps a choice on from the one in effect, applies and stores it.
  static void StepMsaa();
  static void StepRenderScale();
  // Hands the choices in effect to the renderer.
  static void Apply();
  static void Save();
};

}  // namespace swathe
