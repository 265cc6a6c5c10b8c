// The runner's "Paused" overlay: dims the last frame and writes the word in
// the middle of the screen. Text comes from stb_easy_font, so it needs no font
// file and no UI toolkit. Needs the GL context current for its whole life.
#pragma once

#include <memory>
#include <string>

namespace swathe {

class PauseOverlay {
 public:
  PauseOverlay();
  ~PauseOverlay();
  PauseOverlay(const PauseOverlay&) = delete;
  PauseOverlay& operator=(const PauseOverlay&) = delete;

  // Draws over the current framebuffer of `width` x `height` pixels.
  void Draw(int width, int height, const std::string& text = "Paused");

 private:
  struct Gpu;
  std::unique_ptr<Gpu> gpu_;
};

}  // namespace swathe
