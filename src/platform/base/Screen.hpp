// Size of the screen (window drawable, offscreen target, or the headless
// default of 1280x720) in pixels, kept here only. Set by the renderer's context
// (or a test); read by UI layout, and by input for touches that carry no window.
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
