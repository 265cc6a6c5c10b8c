#include "app/LiveReload.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#define SWATHE_INOTIFY 1
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "core/GameManager.hpp"
#include "core/PrefabManager.hpp"
#include "platform/base/Log.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/SceneReload.hpp"
#include "platform/scene/Template.hpp"
#include "platform/ui/Widgets.hpp"
#include "track/PlaneManager.hpp"

namespace swathe {
namespace {

bool IsDataFile(std::string_view name) {
  return name.size() > 5 && name.substr(name.size() - 5) == ".json";
}

// The overlay: a dark red band across the top of the screen, over every panel,
// that takes no taps (the game goes on under it).
constexpr const char* kOverlayJson = R"({
  "name": "DataReloadError",
  "components": [{"type": "Canvas", "referenceResolution": [1080, 1920],
                  "matchWidthOrHeight": 0, "sortOrder": 200}],
  "children": [{
    "name": "Band",
    "position": [0, -20, 0],
    "components": [
      {"type": "UiRect", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
       "size": [-40, 150]},
      {"type": "Sprite", "sprite": "pill", "color": "#7a1010e8", "raycastTarget": false}],
    "children": [{
      "name": "Text",
      "components": [
        {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-60, -40]},
        {"type": "Label", "fontSize": 28, "color": "#ffffff", "wrap": true,
         "alignment": "UpperLeft"}]
    }]
  }]
})";

}  // namespace

// ---- watcher ----

AssetWatcher::AssetWatcher(std::filesystem::path root) : root_(std::move(root)) {
  std::error_code ec;
  if (!std::filesystem::is_directory(root_, ec)) return;
#ifdef SWATHE_INOTIFY
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0) {
    WatchTree(root_);
    ok_ = true;
    return;
  }
#endif
  // No inotify: the newest modification time stands for the whole tree.
  ok_ = true;
  Changed();
}

AssetWatcher::~AssetWatcher() {
#ifdef SWATHE_INOTIFY
  if (fd_ >= 0) close(fd_);
#endif
}

void AssetWatcher::WatchTree(const std::filesystem::path& dir) {
#ifdef SWATHE_INOTIFY
  constexpr uint32_t kEvents =
      IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_DELETE_SELF;
  inotify_add_watch(fd_, dir.c_str(), kEvents);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec)) inotify_add_watch(fd_, it->path().c_str(), kEvents);
#else
  (void)dir;
#endif
}

bool AssetWatcher::Changed() {
  if (!ok_) return false;
  bool changed = false;
#ifdef SWATHE_INOTIFY
  if (fd_ >= 0) {
    alignas(inotify_event) char buffer[8192];
    bool newDirs = false;
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string_view name = e->len ? std::string_view(e->name) : std::string_view();
        if (e->mask & IN_ISDIR) {
          newDirs |= (e->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
          changed = true;  // a folder of data came or went
        } else if (IsDataFile(name) || (e->mask & IN_Q_OVERFLOW)) {
          changed = true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    if (newDirs) WatchTree(root_);  // a watch added twice is the same watch
    return changed;
  }
#endif
  std::filesystem::file_time_type newest{};
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!IsDataFile(it->path().filename().string())) continue;
    const auto t = it->last_write_time(ec);
    if (!ec && t > newest) newest = t;
  }
  changed = newest_ && *newest_ != newest;
  newest_ = newest;
  return changed;
}

// ---- reload ----

LiveReload::LiveReload(const std::filesystem::path& assets) : assets_(assets), watcher_(assets) {}

std::unique_ptr<LiveReload> LiveReload::Start(const std::filesystem::path& assets,
                                              std::string& error) {
  std::unique_ptr<LiveReload> r(new LiveReload(assets));
  if (!r->watcher_.ok()) {
    error = "--watch cannot watch the assets folder " + assets.string();
    return nullptr;
  }
  r->overlayLibrary_ = std::make_unique<TemplateLibrary>();
  std::optional<LoadError> bad =
      r->overlayLibrary_->AddTemplateText("DataReloadError", kOverlayJson, "overlay");
  if (!bad) bad = r->overlayLibrary_->Link();
  if (bad) {
    error = "the reload overlay: " + bad->ToString();
    return nullptr;
  }
  LiveReload* self = r.get();
  GameManager::resetHook = [self](Scene& scene) { self->TakeAtReset(scene); };
  Log::Info("watching " + assets.string() +
            " for edited data; changes take effect at the next reset");
  return r;
}

LiveReload::~LiveReload() { GameManager::resetHook = nullptr; }

const Label* LiveReload::overlay() const {
  const GameObject* g = overlay_.Get();
  return g ? g->GetComponentInChildren<Label>(true) : nullptr;
}

void LiveReload::Poll(Scene& scene) {
  if (reading_.valid() && reading_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    std::unique_ptr<DataFolder> folder = reading_.get();
    // Templates are made of scene components, whose handles and memory
    // belong to this thread: they are made here, spread over frames. A file
    // saved while the others were read makes the reading one to do again.
    if (!dirty_) {
      building_ = std::make_unique<TemplateLibrary>();
      load_ = std::make_unique<FolderLoad>(*building_, std::move(*folder));
      onFrames_ = {};
      worstFrame_ = {};
      buildFrames_ = 0;
    }
  }
  if (load_) BuildSome(scene);
  const auto now = std::chrono::steady_clock::now();
  if (now < nextLook_) return;
  nextLook_ = now + kLookEvery;
  if (watcher_.Changed()) dirty_ = true;
  if (!dirty_ || reading_.valid()) return;
  dirty_ = false;
  // A file saved while the last reading was being made into templates: that
  // one may mix old and new files, so it is dropped for a fresh reading.
  load_.reset();
  building_.reset();
  readStarted_ = now;
  // Reading the files and parsing their JSON touches nothing of the scene, so
  // it runs on a worker.
#ifdef __EMSCRIPTEN__
  std::promise<std::unique_ptr<DataFolder>> done;  // the page has one thread
  done.set_value(std::make_unique<DataFolder>(DataFolder::Read(assets_)));
  reading_ = done.get_future();
#else
  reading_ = std::async(std::launch::async, [dir = assets_] {
    return std::make_unique<DataFolder>(DataFolder::Read(dir));
  });
#endif
}

void LiveReload::BuildSome(Scene& scene) {
  const auto start = std::chrono::steady_clock::now();
  bool done = false;
  // At least one piece a frame, then more while the frame's share lasts; the
  // checks across files (the biggest piece, with the handler check after it)
  // start a frame of their own.
  do done = load_->Step();
  while (!done && !load_->linkingNext() &&
         std::chrono::steady_clock::now() - start < kBuildPerFrame);
  std::optional<LoadError> err;
  if (done) {
    err = load_->error();
    if (!err) err = CheckButtonHandlers(*building_);
  }
  const auto spent = std::chrono::steady_clock::now() - start;
  onFrames_ += spent;
  worstFrame_ = std::max(worstFrame_, spent);
  ++buildFrames_;
  if (done) Finish(scene, std::move(err));
}

void LiveReload::Finish(Scene& scene, std::optional<LoadError> err) {
  load_.reset();
  std::unique_ptr<TemplateLibrary> fresh = std::move(building_);
  if (err) {
    staged_.reset();  // what was waiting is older than the file now in error
    const std::string text = err->ToString();
    if (text != error_)
      Log::Error("data reload: " + Log::Printable(text) + "; the old data stays in use");
    error_ = text;
    ShowError(scene);
    return;
  }
  staged_ = std::move(fresh);
  if (!error_.empty()) Log::Info("data reload: the data reads well again");
  error_.clear();
  HideError(scene);
  const auto ms = [](std::chrono::steady_clock::duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  Log::Info("data reload: edited data read in " +
            ms(std::chrono::steady_clock::now() - readStarted_) + " ms (" + ms(onFrames_) +
            " ms of it on " + std::to_string(buildFrames_) + " frames, at most " + ms(worstFrame_) +
            " ms in one); it takes effect at the next reset");
}

void LiveReload::TakeAtReset(Scene& scene) {
  if (!staged_) return;
  // Segments and knock-out trees built ahead came from the old templates.
  if (PlaneManager* planes = PlaneManager::Instance.Get()) planes->DiscardPrepared();
  if (PrefabManager* prefabs = PrefabManager::Instance.Get()) prefabs->DiscardReady();
  TemplateLibrary& lib = TemplateLibrary::Main();
  const TemplateDef* oldScene = lib.Adopt(std::move(*staged_));
  staged_.reset();
  if (oldScene && lib.scene())
    for (const std::string& note : ApplySceneChanges(scene, *oldScene, *lib.scene()))
      Log::Info("data reload: in the scene, " + note + ": that takes a relaunch");
  ++reloads_;
  Log::Info("data reload: the edited data is in use from this race on");
}

void LiveReload::ShowError(Scene& scene) {
  GameObject* g = overlay_.Get();
  if (!g) {
    g = scene.Instantiate(*overlayLibrary_->Find("DataReloadError"));
    overlay_ = Ref<GameObject>(g);
  }
  if (Label* text = g->GetComponentInChildren<Label>(true))
    text->SetText("Data not reloaded, the game goes on with the data it has:\n" + error_);
}

void LiveReload::HideError(Scene& scene) {
  if (GameObject* g = overlay_.Get()) scene.Destroy(g);
  overlay_ = Ref<GameObject>();
}

}  // namespace swathe
