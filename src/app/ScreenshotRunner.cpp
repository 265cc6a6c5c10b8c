// The screenshot runner: renders N frames of the launch scene (each exactly
// 1/60 s, like the headless run) into a hidden window and writes the last one
// as a PNG. With no display it uses SDL's offscreen driver and Mesa's
// software GL. Depends on SDL2 and the render module.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "app/App.hpp"
#include "app/Components.hpp"
#include "app/RaceSession.hpp"
#include "core/GraphicsSettings.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/base/QuietStderr.hpp"
#include "platform/base/Screen.hpp"
#include "platform/render/RenderContext.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/render/Screenshot.hpp"
#include "platform/scene/Scene.hpp"

namespace swathe {
namespace {

constexpr int64_t kDefaultFrames = 120;  // two seconds: the launch has settled

bool StartVideo(std::string& error) {
  QuietStderr quiet;  // display libraries' chatter; the error says what matters
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const bool noDisplay = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
  if ((!asked || !*asked) && noDisplay) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  // A display that is set but cannot be reached: fall back to offscreen.
  error = SDL_GetError();
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  error += std::string("; offscreen: ") + SDL_GetError();
  return false;
}

}  // namespace

int RunScreenshot(const Options& options) {
  if (options.screenshot.extension() != ".png" && options.screenshot.extension() != ".PNG") {
    std::fprintf(stderr, "swathe: the screenshot is written as PNG; name a .png file, not %s\n",
                 options.screenshot.string().c_str());
    return 2;
  }
  Audio::PreferSilentDevice();  // the frames do not run in real time
  std::string error;
  // The file is opened first so a bad path fails before any rendering.
  std::FILE* out = OpenScreenshotFile(options.screenshot, error);
  if (!out) {
    std::fprintf(stderr, "swathe: %s\n", error.c_str());
    return 2;
  }
  auto fail = [&](const std::string& message) {
    if (out) std::fclose(out);
    std::error_code ec;
    std::filesystem::remove(options.screenshot, ec);
    std::fprintf(stderr, "swathe: %s\n", message.c_str());
    SDL_Quit();
    return 2;
  };
  if (!StartVideo(error)) return fail("cannot start video for the screenshot: " + error);

  ContextOptions co;
  co.width = options.width;
  co.height = options.height;
  co.visible = false;
  co.resizable = false;
  std::unique_ptr<RenderContext> ctx;
  {
    QuietStderr quiet;
    ctx = RenderContext::Create(co, error);
  }
  if (!ctx && CurrentVideoDriver() != "offscreen") {
    // A display without usable GL: render offscreen instead.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string second;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) ctx = RenderContext::Create(co, second);
    if (!ctx) error += "; offscreen: " + (second.empty() ? std::string(SDL_GetError()) : second);
  }
  if (!ctx) return fail(error);
  ctx->UpdateScreen();

  // A screenshot can show a race: --autoplay or --replay drive it as headless would.
  Options opts = options;
  std::unique_ptr<RaceSession> session = RaceSession::Create(opts, error);
  if (!session) {
    ctx.reset();
    return fail(error);
  }
  RegisterRenderComponents();
  std::unique_ptr<Game> game = Game::Boot(opts, error);
  if (!game) {
    ctx.reset();
    return fail(error);
  }
  GraphicsSettings::SetLaunchFlags(options.msaa, options.renderScale);
  Scene& scene = game->scene();
  Renderer* renderer = scene.AddSystem<Renderer>(scene);
  UseTrackForShadows(*renderer);
  if (!renderer->ok()) {
    game.reset();
    ctx.reset();
    return fail("the renderer could not start (see the log)");
  }

  // A replay's end line (or the bot's last race) stops the run as it stops a
  // headless one; the picture is the last frame before it, and there is
  // always at least one.
  const int64_t limit = options.FrameLimit(kDefaultFrames);
  int64_t frames = 0;
  while (frames < limit) {
    const int64_t i = frames++;
    session->BeforeFrame(*game, i);
    game->Frame(1.0 / 60.0);
    session->AfterFrame(*game, i);
    if (frames >= limit || session->finished() || session->EndsBefore(frames)) break;
    // The last frame is read back before the swap, while it is still the back buffer.
    ctx->Swap();
  }
  const Image image = ReadFramebuffer(Screen::width(), Screen::height());
  session->Close(*game, frames);
  const bool saved = game->SaveProgress(error);
  game.reset();
  ctx.reset();
  std::FILE* file = out;
  out = nullptr;
  if (!WritePng(file, image, error)) return fail(error);
  std::printf("screenshot %s: %dx%d, %lld frames\n", options.screenshot.string().c_str(),
              image.width, image.height, static_cast<long long>(frames));
  SDL_Quit();
  if (!saved) {
    std::fprintf(stderr, "swathe: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace swathe
