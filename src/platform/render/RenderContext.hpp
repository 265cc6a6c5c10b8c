// The window and its OpenGL 3.3 core context (SDL2 + libepoxy). All platform
// window handles live here, behind Create and the destructor.
//
// Windowed runs open a visible, resizable, high-DPI window; screenshots, tests
// and benchmarks open a hidden one, which with SDL's offscreen video driver
// needs no display at all (Mesa's software GL renders into a pbuffer).
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace swathe {

struct ContextOptions {
  std::string title = "Swathe";
  int width = 1280;
  int height = 720;
  bool visible = true;  // false: hidden window (offscreen rendering)
  bool resizable = true;
  int samples = 0;  // multisampling; falls back to none when refused
  bool vsync = false;
};

class RenderContext {
 public:
  // Initialises SDL video if needed. Null on failure with a message in `error`.
  static std::unique_ptr<RenderContext> Create(const ContextOptions& options, std::string& error);
  ~RenderContext();
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  SDL_Window* window() const { return window_; }
  // Size in pixels of what GL draws into (larger than the window on high-DPI screens).
  void DrawableSize(int& width, int& height) const;
  // Drawable pixels per window point.
  float DpiScale() const;
  // Publishes the drawable size to Screen.
  void UpdateScreen() const;
  void MakeCurrent();
  void Swap();
  void ToggleFullscreen();
  bool fullscreen() const { return fullscreen_; }
  int samples() const { return samples_; }

 private:
  RenderContext() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
  bool fullscreen_ = false;
  int samples_ = 0;
};

// The SDL video driver in use, or "" when video is not initialised.
std::string CurrentVideoDriver();

}  // namespace swathe
