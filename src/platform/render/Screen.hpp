// Size of the screen (window drawable, offscreen target, or the headless
// default of 1280x720) in pixels. Set by the runner; read by UI layout and input.
#pragma once

namespace swathe {

class Screen {
 public:
  static int width();
  static int height();
  static float dpiScale();
  static void Set(int width, int height, float dpiScale = 1.0f);
};

}  // namespace swathe
