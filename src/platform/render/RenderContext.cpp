// SDL window and GL context creation. Depends on SDL2 and libepoxy; in the
// browser, on SDL2's canvas and a WebGL 2 (OpenGL ES 3.0) context.
#include "platform/render/RenderContext.hpp"

#include <SDL2/SDL.h>

#include "platform/base/Screen.hpp"
#include "platform/render/Gl.hpp"

namespace swathe {
namespace {

// Opens the SDL window with its GL context and owns both until destruction. TryCreate makes window
// and context as a pair, because SDL reads the GL attributes when the window is created and a new
// sample count needs a new window. Create starts video, calls it, tries again without
// multisampling if refused, and publishes the drawable size to Screen, which the renderer reads.
// The destructor undoes this in reverse order.
SDL_Window* TryCreate(const ContextOptions& o, int samples, SDL_GLContext* context) {
  // SDL keeps attributes between calls, so a second try would otherwise inherit what the first one
  // set.
  SDL_GL_ResetAttributes();
#ifdef __EMSCRIPTEN__
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= o.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
  SDL_Window* w = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   o.width, o.height, flags);
  if (!w) return nullptr;
  *context = SDL_GL_CreateContext(w);
  // The window goes too, so a null return leaves the caller nothing to free and a retry starts
  // clean.
  if (!*context) {
    SDL_DestroyWindow(w);
    return nullptr;
  }
  return w;
}

}  // namespace

std::unique_ptr<RenderContext> RenderContext::Create(const ContextOptions& options,
                                                     std::string& error) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start video: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<RenderContext> ctx(new RenderContext());
  SDL_GLContext glContext = nullptr;
  int samples = options.samples;
  SDL_Window* w = TryCreate(options, samples, &glContext);
  // With 4 samples refused, the second try asks for 0 and samples_ later reports 0. A request for
  // 0 samples is not repeated, as it would ask for the same thing.
  if (!w && samples > 0) {
    samples = 0;
    w = TryCreate(options, 0, &glContext);
  }
  if (!w) {
#ifdef __EMSCRIPTEN__
    error = std::string("cannot create a WebGL 2 canvas: ") + SDL_GetError();
#else
    error = std::string("cannot create an OpenGL 3.3 window: ") + SDL_GetError();
#endif
    return nullptr;
  }
  // Handed over before the version check, so that the early return there frees window and context
  // through the destructor.
  ctx->window_ = w;
  ctx->context_ = glContext;
  ctx->samples_ = samples;
#ifndef __EMSCRIPTEN__
  // In the browser the page's frames pace the loop, and WebGL multisamples
  // whenever the canvas was made with samples.
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  // epoxy gives major times ten plus minor, so 3.3 reads as 33 and 4.6 as 46.
  if (epoxy_gl_version() < 33) {
    error = "the OpenGL driver offers less than version 3.3";
    return nullptr;
  }
  if (samples > 0) glEnable(GL_MULTISAMPLE);
#endif
  ctx->UpdateScreen();
  return ctx;
}

RenderContext::~RenderContext() {
  // The context goes before the window it draws into. Both checks matter for an object whose
  // creation stopped before the handles were set.
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
}

void RenderContext::DrawableSize(int& width, int& height) const {
  SDL_GL_GetDrawableSize(window_, &width, &height);
}

// Only the widths are compared: 1280 window points over 2560 pixels give 2.0. A window of zero
// width gives 1.0 instead of a division by zero.
float RenderContext::DpiScale() const {
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  DrawableSize(dw, dh);
  return ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
}

// Screen holds a copy, so this must run again after each size change or the renderer keeps using
// the old viewport.
void RenderContext::UpdateScreen() const {
  int w = 0, h = 0;
  DrawableSize(w, h);
  Screen::Set(w, h, DpiScale());
}

void RenderContext::MakeCurrent() {
  SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
}

void RenderContext::Swap() { SDL_GL_SwapWindow(window_); }

void RenderContext::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  UpdateScreen();
}

std::string CurrentVideoDriver() {
  // SDL returns null while video is not running, and a std::string must not be built from null.
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "";
}

}  // namespace swathe
