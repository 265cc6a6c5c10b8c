#include <malloc.h>

#include <filesystem>

#include "app/App.hpp"
#include "app/Components.hpp"
#include "app/LiveReload.hpp"
#include "art/GameArt.hpp"
#include "core/GameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/audio/AudioClip.hpp"
#include "platform/base/Log.hpp"
#include "platform/base/Random.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "platform/services/Clock.hpp"
#include "platform/services/EventLog.hpp"
#include "platform/services/Haptics.hpp"
#include "platform/services/ServiceConfig.hpp"
#include "platform/services/ServiceSdks.hpp"
#include "platform/store/DataDirLock.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {

namespace {

std::filesystem::path AssetsDir(const Options& o) {
  if (!o.assetsDir.empty()) return o.assetsDir;
  // Next to the executable's install first, then the source tree it was built from.
  return std::filesystem::path(SWATHE_DEFAULT_ASSETS);
}

// Reads the configuration file and starts the clock's one query and the
// local stand-ins of the outside services. Nothing here waits on the network.
std::optional<std::string> StartServices(const std::filesystem::path& dataDir) {
  ServiceConfig& config = ServiceConfig::Current();
  if (auto bad = LoadServiceConfig(dataDir, config)) return "bad configuration file " + *bad;
  TamperResistantClock::SetMain(
      std::make_unique<SntpClock>(config.timeServers, config.timeServerTimeout));
  EventLog::Main().Open(dataDir / EventLog::kFileName);
  SocialNetwork::SetMain(std::make_unique<LocalSocialNetwork>());
  if (IsValidAttributionKey(config.attributionKey)) {
    InstallAttribution::SetMain(std::make_unique<LocalAttribution>());
  } else {
    InstallAttribution::SetMain(nullptr);
    if (!config.attributionKey.empty())
      Log::Info("warning: the attribution key " + MaskKey(config.attributionKey) +
                " is not 22 letters and digits; attribution stays off");
  }
  return std::nullopt;
}

void StopServices() {
  InstallAttribution::SetMain(nullptr);
  SocialNetwork::SetMain(nullptr);
  EventLog::Main().Close();
  TamperResistantClock::SetMain(nullptr);
  ServiceConfig::Current() = ServiceConfig();
}

}  // namespace

PadPulse PadPulseFor(HapticKind kind) {
  // A light tick (the game's cuts, crashes and knock-outs ask for this one),
  // and a heavy knock.
  if (kind == HapticKind::Selection) return {0.15f, 0.35f, 40};
  return {0.9f, 0.6f, 220};
}

Game::~Game() {
  Haptics::SetBackend(nullptr);
  reload_.reset();  // before the scene its overlay stands in
  scene_.reset();
  StopServices();
  std::string ignored;
  SaveProgress(ignored);
  // The store closes before the directory's lock is let go.
  if (lock_) Store::SetMain(nullptr);
  lock_.reset();
  Audio::Close();
  Log::CloseFile();
}

bool Game::SaveProgress(std::string& error) {
  Store& store = Store::Main();
  store.Save();
  store.Checkpoint();
  if (!store.HasUnsavedChanges()) return true;
  error = "progress could not be saved to " + store.FilePath().string() +
          " (see the log); the progress of this run is lost";
  return false;
}

std::unique_ptr<Game> Game::Boot(const Options& options, std::string& error) {
  // Segments come and go all race long: keep freed memory mapped instead of
  // handing it back, so the next segment does not fault its pages in again.
#ifndef __EMSCRIPTEN__  // the browser's heap only grows anyway
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
#endif
  std::unique_ptr<Game> game(new Game());
  game->options_ = options;
  Random::InitState(options.seed);

  // Progress store and log file live in the data directory.
  const std::filesystem::path dataDir =
      options.dataDir.empty() ? Store::DefaultDataDir() : options.dataDir;
  // A second copy on the same directory would overwrite this one's progress. (A
  // directory that cannot be made is Store::Open's to explain.)
  std::error_code dirError;
  if (!dataDir.empty()) std::filesystem::create_directories(dataDir, dirError);
  if (!dataDir.empty() && std::filesystem::is_directory(dataDir, dirError)) {
    game->lock_ = DataDirLock::Acquire(dataDir, error);
    if (!game->lock_) return nullptr;
  }
  StoreOpenResult opened = Store::Open(dataDir);
  if (!opened.store) {
    error = "cannot open the progress store: " + opened.error;
    return nullptr;
  }
  Store::SetMain(std::move(opened.store));
  if (!Log::OpenFile(dataDir / "swathe.log")) {
    error = "cannot write the log file " + (dataDir / "swathe.log").string();
    return nullptr;
  }

  if (auto bad = StartServices(dataDir)) {
    error = *bad;
    return nullptr;
  }

  SetPlayerVehicleOverride(options.vehicle);
  RegisterAllComponents();
  RegisterGameArt();  // before the templates, which name meshes and sprites
  const std::filesystem::path assets = AssetsDir(options);
  std::error_code ec;
  if (!std::filesystem::is_directory(assets, ec)) {
    error = "no assets folder at " + assets.string();
    return nullptr;
  }
  // Without sound the clips are never heard: their samples are not made.
  AudioClips::DeferSynthesis(!options.sound);
  if (auto bad = LoadAssetData(assets)) {
    error = *bad;
    return nullptr;
  }
  TemplateLibrary& lib = TemplateLibrary::Main();
  lib.Clear();
  std::optional<LoadError> err = lib.LoadDirectory(assets);
  if (!err) err = CheckButtonHandlers(lib);
  if (err) {
    error = "bad game data: " + err->ToString();
    return nullptr;
  }

  // The sound device opens now, behind the loading cover, not at the first
  // sound of a race (opening it can take a tenth of a second).
  Audio::AllowDevice(options.sound);
  if (options.sound) Audio::Open();
  game->scene_ = std::make_unique<Scene>();
  game->scene_->ApplySettings(lib.sceneSettings());
  AddEngineSystems(*game->scene_);
  game->scene_->Load(*lib.scene());
  // The first race is laid on the asked track (its first reset comes later, once loaded).
  if (GameManager* gm = GameManager::Instance.Get()) gm->nextTrack = options.track;
  // Haptic pulses rumble the gamepads that are connected (none: nothing
  // happens); the vibration setting decides whether a pulse is asked for.
  Haptics::SetBackend([](HapticKind kind) {
    const PadPulse p = PadPulseFor(kind);
    Input::Rumble(p.low, p.high, p.ms);
  });
  if (options.watch) {
    game->reload_ = LiveReload::Start(assets, error);
    if (!game->reload_) return nullptr;
  }
  return game;
}

void Game::Frame(double realDelta) {
  if (reload_) reload_->Poll(*scene_);
  scene_->Frame(realDelta);
}

}  // namespace swathe
