// The windowed runner: a resizable, high-DPI 1280x720 window running the
// launch scene at the target frame rate (vsync off, a sleeping frame
// limiter). F11 or Alt+Enter toggles fullscreen. During a race, losing focus
// or P/Escape opens the game's pause menu, which holds the game until the
// player resumes. Screens without that menu pause at the runner instead: no
// frames run, and the last frame is drawn again under a "Paused" overlay until
// focus or the key comes back. Depends on SDL2, the render module and input.
#include <SDL2/SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "app/App.hpp"
#include "app/Components.hpp"
#include "app/RaceSession.hpp"
#include "core/GameManager.hpp"
#include "core/GraphicsSettings.hpp"
#include "platform/base/Log.hpp"
#include "platform/base/QuietStderr.hpp"
#include "platform/base/Screen.hpp"
#include "platform/input/Input.hpp"
#include "platform/render/PauseOverlay.hpp"
#include "platform/render/RenderContext.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Time.hpp"
#include "ui/PausePanel.hpp"

namespace swathe {
namespace {

const char* kNoDisplay =
    "swathe: no display to open a window on.\n"
    "  Run the game without a window:  swathe --headless [--frames N | --seconds S]\n"
    "  Or render a picture of it:      swathe --screenshot FILE.png [--frames N]\n";

// SDL falls back to its offscreen driver when there is no display; a window
// there is invisible, so the run would go on unseen. Only a driver asked for
// by name (tests drive the runner that way) counts as a display then.
bool HasVisibleDriver() {
  const std::string driver = CurrentVideoDriver();
  if (driver != "offscreen" && driver != "dummy") return true;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  return asked && driver == asked;
}

uint64_t FreshSeed() {
  std::random_device device;
  const uint64_t high = device();
  const uint64_t clock =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Small enough to type back in after --seed.
  return ((high << 32) ^ device() ^ clock) % 1000000000ull;
}

// The game's pause menu, or null when the screens have none; the runner then
// pauses by itself under its plain overlay.
PausePanel* PauseMenu() { return PausePanel::Instance; }

bool Racing() {
  return GameManager::Instance && GameManager::Instance->mGameState == E_GameState::RunGame;
}

void PublishSize(RenderContext& ctx) { ctx.UpdateScreen(); }

// How long the frames took, game and drawing up to the swap (the limiter's
// sleep left out), kept in 0.1 ms steps so a long session costs no memory.
class FrameTimes {
 public:
  void Add(double seconds) {
    const auto step = static_cast<size_t>(std::max(0.0, seconds) * 1e4);
    ++steps_[std::min(step, steps_.size() - 1)];
    ++count_;
    total_ += seconds;
    slowest_ = std::max(slowest_, seconds);
  }
  // "600 frames, 21.4 ms median, 23.0 ms mean, 80.1 ms slowest"
  std::string Summary() const {
    if (count_ == 0) return "no frames";
    size_t seen = 0, median = 0;
    while (median < steps_.size() && (seen += steps_[median]) * 2 < count_) ++median;
    return fmt::format("{} frames, {:.1f} ms median, {:.1f} ms mean, {:.1f} ms slowest", count_,
                       median * 0.1, total_ * 1e3 / static_cast<double>(count_), slowest_ * 1e3);
  }

 private:
  std::array<uint64_t, 20000> steps_{};  // up to 2 s; slower frames share the last step
  uint64_t count_ = 0;
  double total_ = 0;
  double slowest_ = 0;
};

}  // namespace

int RunWindowed(const Options& options) {
  // Display and GL libraries chatter on stderr when a runtime directory or
  // a device is missing; the game says what matters in its own words.
  int videoInit = 0;
  {
    QuietStderr quiet;
    videoInit = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  if (videoInit != 0 || !HasVisibleDriver()) {
    std::fputs(kNoDisplay, stderr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return 2;
  }
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  std::string error;
  ContextOptions co;
  co.width = options.width;
  co.height = options.height;
  std::unique_ptr<RenderContext> ctx;
  {
    QuietStderr quiet;
    ctx = RenderContext::Create(co, error);
  }
  if (!ctx) {
    std::fprintf(stderr, "swathe: %s\n%s", error.c_str(), kNoDisplay);
    SDL_Quit();
    return 2;
  }
  PublishSize(*ctx);

  Options opts = options;
  // Every launch in the window plays a new track unless --seed (or a replay)
  // names one; headless runs and screenshots keep 0, so they stay exact.
  if (!opts.seedGiven && opts.replay.empty()) opts.seed = FreshSeed();
  std::unique_ptr<RaceSession> session = RaceSession::Create(opts, error);
  if (!session) {
    std::fprintf(stderr, "swathe: %s\n", error.c_str());
    ctx.reset();
    SDL_Quit();
    return 2;
  }
  RegisterRenderComponents();
  std::unique_ptr<Game> game = Game::Boot(opts, error);
  if (!game) {
    std::fprintf(stderr, "swathe: %s\n", error.c_str());
    ctx.reset();
    SDL_Quit();
    return 2;
  }
  if (!options.seedGiven && opts.replay.empty())
    Log::Info("seed " + std::to_string(opts.seed) + " (a fresh track; --seed " +
              std::to_string(opts.seed) + " plays it again)");
  GraphicsSettings::SetLaunchFlags(options.msaa, options.renderScale);
  Scene& scene = game->scene();
  Renderer* renderer = scene.AddSystem<Renderer>(scene);
  UseTrackForShadows(*renderer);
  PauseOverlay pauseOverlay;

  using Clock = std::chrono::steady_clock;
  bool running = true;
  bool paused = false;
  int64_t framesLeft = options.FrameLimit(-1);
  bool resumed = false;
  int64_t frame = 0;
  bool focused = true;
  // Without the game's pause menu the runner stops running frames itself.
  auto setPaused = [&](bool on) {
    if (on == paused) return;
    paused = on;
    resumed = !on;
    scene.NotifyApplicationPause(on);
  };
  // The pause menu takes over during a race: it holds the game while frames
  // go on (its buttons and the 3-2-1 count need them). A key press is kept in
  // a recording as a tap of the button it stands for, so a replay pauses on
  // the same frame.
  auto pauseKey = [&](bool toggle) {
    PausePanel* menu = PauseMenu();
    if (!menu) {
      setPaused(toggle ? !paused : true);
      return;
    }
    if (!menu->isOpen()) {
      if (!Racing()) return;
      session->RecordTap(frame, "ButtonPause");
      menu->ButtonPause();
    } else if (toggle && !menu->counting()) {
      session->RecordTap(frame, "ButtonResume");
      menu->Toggle();
    }
  };
  Clock::time_point last = Clock::now();
  Clock::time_point next = last;
  FrameTimes frameTimes;
  // Recorded, replayed and bot runs step exactly 1/60 s a frame, so a replay
  // meets the same physics steps as the run it came from.
  const bool fixedStep = !opts.record.empty() || !opts.replay.empty() || opts.autoplay;

  while (running) {
    SDL_Event ev;
    // While paused, wait for events instead of spinning; redraw now and then
    // so a resized or uncovered window shows the paused frame.
    bool have = paused ? SDL_WaitEventTimeout(&ev, 100) != 0 : SDL_PollEvent(&ev) != 0;
    while (have) {
      // Every event reaches input, paused or not, so no key sticks down across a pause.
      Input::HandleEvent(ev);
      switch (ev.type) {
        case SDL_QUIT:
          running = false;
          break;
        case SDL_WINDOWEVENT:
          switch (ev.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_MINIMIZED:
              focused = false;
              if (PauseMenu()) {
                scene.NotifyApplicationPause(true);
                pauseKey(false);
              } else {
                setPaused(true);
              }
              break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
              // The pause menu stays up until the player resumes.
              focused = true;
              if (PauseMenu())
                scene.NotifyApplicationPause(false);
              else
                setPaused(false);
              break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
              PublishSize(*ctx);
              break;
            default:
              break;
          }
          break;
        case SDL_KEYDOWN:
          if (ev.key.repeat) break;
          if (ev.key.keysym.sym == SDLK_F11 ||
              (ev.key.keysym.sym == SDLK_RETURN && (ev.key.keysym.mod & KMOD_ALT))) {
            ctx->ToggleFullscreen();
            PublishSize(*ctx);
          } else if (ev.key.keysym.sym == SDLK_p || ev.key.keysym.sym == SDLK_ESCAPE) {
            pauseKey(true);
          }
          break;
        default:
          break;
      }
      have = SDL_PollEvent(&ev) != 0;
    }
    if (!running) break;

    if (paused) {
      renderer->Redraw();
      pauseOverlay.Draw(Screen::width(), Screen::height(), "Paused - P or Esc resumes");
      ctx->Swap();
      continue;
    }
    // Held behind the pause menu in a window that has lost focus: nothing
    // moves, so a few frames a second keep it drawn.
    if (!focused && scene.held()) SDL_WaitEventTimeout(nullptr, 100);

    const int fps = Time::targetFrameRate() > 0 ? Time::targetFrameRate() : 60;
    const Clock::time_point now = Clock::now();
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    if (resumed) {
      // The time spent paused is not game time: the first frame after a
      // pause is one ordinary frame long.
      dt = 1.0 / fps;
      next = now;
      resumed = false;
    }
    if (fixedStep) dt = 1.0 / 60.0;
    session->BeforeFrame(*game, frame);
    if (session->finished()) break;
    game->Frame(dt);
    session->AfterFrame(*game, frame);
    ++frame;
    ctx->Swap();
    frameTimes.Add(std::chrono::duration<double>(Clock::now() - now).count());
    if (framesLeft > 0 && --framesLeft == 0) break;

    // Frame limiter: sleep to the next frame boundary. After a long stall,
    // start counting again from now rather than rushing to catch up.
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    next += period;
    const Clock::time_point after = Clock::now();
    if (next < after - period) next = after;
    if (next > after) std::this_thread::sleep_until(next);
  }

  Log::Info(
      fmt::format("window {}x{}: {}", Screen::width(), Screen::height(), frameTimes.Summary()));
  session->Close(*game, frame);
  const bool saved = game->SaveProgress(error);
  game.reset();  // the scene and its renderer go before the GL context
  ctx.reset();
  SDL_Quit();
  if (!saved) {
    std::fprintf(stderr, "swathe: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace swathe
