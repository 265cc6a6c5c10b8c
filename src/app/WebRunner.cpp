// The browser runner: the same game as the window, on a canvas that fills the
// page, one game frame per animation frame of the page (the browser paces the
// loop; nothing sleeps). Progress lives in /swathe, mirrored to IndexedDB: the
// loop waits for the stored copy to load before the game boots, and every race
// end (and the tab going hidden) writes it back. A hidden tab pauses the game
// like a window losing focus does; P or Escape pauses too. Sound starts with
// the first touch or key, as browsers ask. Depends on SDL2's
// emscripten backend and the render module.
#ifdef __EMSCRIPTEN__
#include <SDL2/SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include "app/App.hpp"
#include "app/Components.hpp"
#include "app/RaceSession.hpp"
#include "core/GameManager.hpp"
#include "core/GraphicsSettings.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/base/Log.hpp"
#include "platform/base/Screen.hpp"
#include "platform/input/Input.hpp"
#include "platform/render/PauseOverlay.hpp"
#include "platform/render/RenderContext.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Time.hpp"
#include "platform/store/PersistentFiles.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UiSystem.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {
namespace {

constexpr const char* kDataDir = "/swathe";
constexpr const char* kAssetsDir = "/assets";  // packed into swathe.data

// Shows a message over the page (the canvas is of no use then).
void ShowFailure(const std::string& message) {
  std::fprintf(stderr, "swathe: %s\n", message.c_str());
  // clang-format off
  EM_ASM({
    if (Module.swatheFailed) Module.swatheFailed(UTF8ToString($0));
  }, message.c_str());
  // clang-format on
}

uint64_t FreshSeed() {
  std::random_device device;
  const uint64_t clock =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return ((static_cast<uint64_t>(device()) << 32) ^ device() ^ clock) % 1000000000ull;
}

GameObject* PausePanel(Scene& scene) {
  GameObject* ui = scene.Find("UI");
  return ui ? ui->FindChild("PausePanel") : nullptr;
}

struct WebApp {
  Options options;
  std::unique_ptr<RenderContext> ctx;
  std::unique_ptr<RaceSession> session;
  std::unique_ptr<Game> game;
  Renderer* renderer = nullptr;
  std::unique_ptr<PauseOverlay> pauseOverlay;  // made once the GL context is
  bool fixedStep = false;
  bool paused = false;
  bool resumed = false;
  bool hidden = false;
  // Browsers let a page start sound only after a touch or a key: the device
  // opens at the first one (Game::Boot runs with sound off, its clips waiting).
  bool soundWaits = false;
  double last = 0;  // ms, emscripten_get_now
  int64_t frame = 0;

  void PublishSize() { ctx->UpdateScreen(); }

  // Once the stored files are in: the session, the game and its renderer.
  bool Boot() {
    std::string error;
    if (!options.seedGiven && options.replay.empty()) options.seed = FreshSeed();
    session = RaceSession::Create(options, error);
    if (!session) {
      ShowFailure(error);
      return false;
    }
    RegisterRenderComponents();
    Options boot = options;
    soundWaits = options.sound;
    boot.sound = false;
    game = Game::Boot(boot, error);
    if (!game) {
      ShowFailure(error);
      return false;
    }
    Log::Info("seed " + std::to_string(options.seed));
    GraphicsSettings::SetLaunchFlags(options.msaa, options.renderScale);
    renderer = game->scene().AddSystem<Renderer>(game->scene());
    UseTrackForShadows(*renderer);
    fixedStep = !options.record.empty() || !options.replay.empty() || options.autoplay;
    last = emscripten_get_now();
    // clang-format off
    EM_ASM({ if (Module.swatheBooted) Module.swatheBooted(); });
    // clang-format on
    return true;
  }

  void SetPaused(bool on) {
    if (on == paused) return;
    paused = on;
    resumed = !on;
    if (GameObject* panel = PausePanel(game->scene())) panel->SetActive(on);
    game->scene().NotifyApplicationPause(on);
  }

  // The first touch, click or key lets the page start sound: the device opens.
  void StartSound() {
    soundWaits = false;
    Audio::AllowDevice(true);
    if (Audio::Open()) Log::Info("sound started");
  }

  void HandleEvents() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      if (soundWaits &&
          (ev.type == SDL_FINGERDOWN || ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_KEYDOWN)) {
        StartSound();
      }
      Input::HandleEvent(ev);
      if (ev.type == SDL_WINDOWEVENT) {
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_HIDDEN:
          case SDL_WINDOWEVENT_MINIMIZED:
            // Game time stands still while the page is out of sight (the page
            // has saved already: see swathe_page_hidden).
            hidden = true;
            SetPaused(true);
            break;
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
            if (hidden) SetPaused(false);
            hidden = false;
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESIZED:
            PublishSize();
            break;
          default:
            break;
        }
      } else if (ev.type == SDL_KEYDOWN && !ev.key.repeat &&
                 (ev.key.keysym.sym == SDLK_p || ev.key.keysym.sym == SDLK_ESCAPE)) {
        SetPaused(!paused);
      }
    }
  }

  void Frame() {
    HandleEvents();
    if (paused) {
      renderer->Redraw();
      if (!PausePanel(game->scene()))
        pauseOverlay->Draw(Screen::width(), Screen::height(), "Paused - P or Esc resumes");
      ctx->Swap();
      return;
    }
    const int fps = Time::targetFrameRate() > 0 ? Time::targetFrameRate() : 60;
    const double now = emscripten_get_now();
    double dt = (now - last) / 1000.0;
    last = now;
    if (resumed) {
      dt = 1.0 / fps;  // the time spent paused is not game time
      resumed = false;
    }
    if (fixedStep) dt = 1.0 / 60.0;
    session->BeforeFrame(*game, frame);
    if (session->finished()) {
      // A scripted run (replay, bot with --races) is over: stop where it stands.
      session->Close(*game, frame);
      std::string ignored;
      game->SaveProgress(ignored);
      emscripten_cancel_main_loop();
      return;
    }
    game->Frame(dt);
    session->AfterFrame(*game, frame);
    ++frame;
    ctx->Swap();
  }
};

WebApp* gApp = nullptr;

void Tick(void*) {
  WebApp& app = *gApp;
  if (!app.game) {
    if (!PersistentFiles::Ready()) return;
    bool booted = false;
    try {
      booted = app.Boot();
    } catch (const std::exception& e) {
      ShowFailure(std::string("the game could not start: ") + e.what());
    }
    if (!booted) emscripten_cancel_main_loop();
    return;
  }
  app.Frame();
}

}  // namespace

// What the page can ask the game (the browser test asks through these what a
// player would see). Strings stay valid until the next call.
extern "C" {

// "loading", "menu", "race", "paused" or "over".
EMSCRIPTEN_KEEPALIVE const char* swathe_state() {
  if (!gApp || !gApp->game) return "loading";
  if (gApp->paused) return "paused";
  const GameManager* gm = GameManager::Instance.Get();
  if (!gm || !gm->isLoaded) return "loading";
  switch (gm->mGameState) {
    case E_GameState::RunGame:
      return "race";
    case E_GameState::OverGame:
      return "over";
    case E_GameState::PauseGame:
      return "paused";
    case E_GameState::ReadyGame:
      break;
  }
  return "menu";
}

EMSCRIPTEN_KEEPALIVE int swathe_races_ended() {
  return gApp && gApp->session ? gApp->session->racesEnded() : 0;
}

// The text of the label at `path` ("UI/EndLayer/EndPanel/..."), or "" when it is
// missing or not shown.
EMSCRIPTEN_KEEPALIVE const char* swathe_label(const char* path) {
  static std::string text;
  text.clear();
  if (!gApp || !gApp->game) return "";
  const std::string_view p(path);
  const size_t slash = p.find('/');
  GameObject* root = gApp->game->scene().Find(p.substr(0, slash));
  GameObject* object =
      root && slash != std::string_view::npos ? root->FindChild(p.substr(slash + 1)) : root;
  if (!object || !object->activeInHierarchy()) return "";
  if (const Label* label = object->GetComponent<Label>()) text = label->text;
  return text.c_str();
}

// Where the button bound to `handler` is, in page pixels: "x y" of its middle,
// or "" when none is shown.
EMSCRIPTEN_KEEPALIVE const char* swathe_button(const char* handler) {
  static std::string where;
  where.clear();
  if (!gApp || !gApp->game) return "";
  Button* button = Ui::FindButtonByHandler(gApp->game->scene(), handler);
  if (!button) return "";
  const auto rect = Ui::ScreenRectOf(*button->gameObject());
  if (!rect) return "";
  const float scale = Screen::dpiScale() > 0 ? Screen::dpiScale() : 1.0f;
  const Vec2 c = rect->center() / scale;
  where = std::to_string(c.x) + " " + std::to_string(c.y);
  return where.c_str();
}

// The page calls this when it goes out of sight (another tab, the phone's home
// screen, closing): the loop stops with the page's frames then, so what the
// store holds is written to IndexedDB now, while the page still runs.
EMSCRIPTEN_KEEPALIVE void swathe_page_hidden() {
  if (!gApp || !gApp->game) return;
  std::string ignored;
  gApp->game->SaveProgress(ignored);
}

// The game's sound device: "open" once it plays into the page's audio, "closed"
// before the first touch or key (or when no sound could be had).
EMSCRIPTEN_KEEPALIVE const char* swathe_sound() { return Audio::isOpen() ? "open" : "closed"; }

// A stored integer as the store holds it now (`fallback` when unset).
EMSCRIPTEN_KEEPALIVE int swathe_stored_int(const char* key, int fallback) {
  if (!gApp || !gApp->game) return fallback;
  return Store::Main().GetInt(key, fallback);
}

}  // extern "C"

namespace {

int StartWeb(const Options& options) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    ShowFailure(std::string("cannot start video: ") + SDL_GetError());
    return 2;
  }
  gApp = new WebApp();  // lives as long as the page
  WebApp& app = *gApp;
  app.options = options;
  if (app.options.dataDir.empty()) app.options.dataDir = kDataDir;
  if (app.options.assetsDir.empty()) app.options.assetsDir = kAssetsDir;
  PersistentFiles::Mount(app.options.dataDir.string());

  // The page's layout decides the canvas size; SDL follows it from here on.
  double cssWidth = 0, cssHeight = 0;
  emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
  ContextOptions co;
  co.width = cssWidth > 0 ? static_cast<int>(cssWidth) : options.width;
  co.height = cssHeight > 0 ? static_cast<int>(cssHeight) : options.height;
  co.samples = 0;  // phones and software WebGL: the frame rate matters more
  std::string error;
  app.ctx = RenderContext::Create(co, error);
  if (!app.ctx) {
    ShowFailure(error);
    return 2;
  }
  app.PublishSize();
  app.pauseOverlay = std::make_unique<PauseOverlay>();
  // main returns at once; the runtime stays up and the page's frames call Tick.
  emscripten_set_main_loop_arg(Tick, nullptr, 0, false);
  return 0;
}

}  // namespace

int RunWeb(const Options& options) {
  try {
    return StartWeb(options);
  } catch (const std::exception& e) {
    ShowFailure(std::string("the game could not start: ") + e.what());
    return 2;
  }
}

}  // namespace swathe
#endif
