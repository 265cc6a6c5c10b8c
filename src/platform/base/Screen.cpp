// Screen size as set by the runner; headless keeps the 1280x720 default.
#include "platform/base/Screen.hpp"

#include <algorithm>

namespace swathe {
namespace {
int gWidth = 1280;
int gHeight = 720;
float gDpiScale = 1.0f;
}  // namespace

int Screen::width() { return gWidth; }
int Screen::height() { return gHeight; }
float Screen::dpiScale() { return gDpiScale; }

void Screen::Set(int width, int height, float dpiScale) {
  // A minimised window reports 0x0; keep sizes usable as divisors.
  gWidth = std::max(width, 1);
  gHeight = std::max(height, 1);
  gDpiScale = dpiScale > 0 ? dpiScale : 1.0f;
}

}  // namespace swathe
