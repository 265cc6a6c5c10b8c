// Live data reload (--watch): the templates and the scene files under the
// assets folder are watched while the game runs. Once files were saved, the
// data is read again (the whole folder, as at launch: the files are read and
// their JSON parsed on a worker thread, the templates made of it on the frame
// thread, a few pieces a frame); good data waits for the next reset (the
// restart tap or the next race) and is put into use there, so no race changes
// under the player. A bad file's error (file and place) stands in an overlay
// and in the log, and the data in use stays as it was. Progress, settings and
// the running race are never touched.
#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/scene/Handle.hpp"

namespace swathe {

class GameObject;
class Label;
class Scene;
class TemplateLibrary;
class DataFolder;
class FolderLoad;
struct LoadError;

// Tells whether anything under a folder changed since the last look.
class AssetWatcher {
 public:
  explicit AssetWatcher(std::filesystem::path root);
  ~AssetWatcher();
  AssetWatcher(const AssetWatcher&) = delete;
  AssetWatcher& operator=(const AssetWatcher&) = delete;
  bool ok() const { return ok_; }
  // True when a data file under the folder was written, added, moved or
  // removed since the last call. Never waits.
  bool Changed();

 private:
  void WatchTree(const std::filesystem::path& dir);
  std::filesystem::path root_;
  bool ok_ = false;
  int fd_ = -1;                                            // inotify
  std::optional<std::filesystem::file_time_type> newest_;  // where inotify is missing
};

class LiveReload {
 public:
  // Starts watching `assets`; null (with a message) when the folder cannot be watched.
  static std::unique_ptr<LiveReload> Start(const std::filesystem::path& assets, std::string& error);
  ~LiveReload();
  LiveReload(const LiveReload&) = delete;
  LiveReload& operator=(const LiveReload&) = delete;

  // Before every frame. Costs a clock read; a few times a second it asks the
  // watcher. After a save it sets a worker reading the files; once they are
  // read it makes the templates, a few milliseconds' worth a frame, and at the
  // end stages them or shows the error.
  void Poll(Scene& scene);

  // The error of the last reading ("" when it was good or none was made).
  const std::string& error() const { return error_; }
  // Whether edited files are being read or made into templates.
  bool reading() const { return reading_.valid() || load_ != nullptr; }
  // Whether good new data waits for the next reset.
  bool pending() const { return staged_ != nullptr; }
  // How many times new data has been put into use.
  int reloads() const { return reloads_; }
  // The overlay's text while it stands, else null.
  const Label* overlay() const;

  // How long a frame spends making templates of what was read.
  static constexpr std::chrono::microseconds kBuildPerFrame{3000};
  // How often files are looked at.
  static constexpr std::chrono::milliseconds kLookEvery{250};

 private:
  explicit LiveReload(const std::filesystem::path& assets);
  void TakeAtReset(Scene& scene);
  void ShowError(Scene& scene);
  void HideError(Scene& scene);
  void BuildSome(Scene& scene);
  void Finish(Scene& scene, std::optional<LoadError> err);

  std::filesystem::path assets_;
  AssetWatcher watcher_;
  std::chrono::steady_clock::time_point nextLook_{};
  bool dirty_ = false;
  std::future<std::unique_ptr<DataFolder>> reading_;
  std::chrono::steady_clock::time_point readStarted_{};
  std::unique_ptr<TemplateLibrary> building_;  // what `load_` fills
  std::unique_ptr<FolderLoad> load_;
  std::chrono::steady_clock::duration onFrames_{};  // spent building, over all frames
  int buildFrames_ = 0;
  std::chrono::steady_clock::duration worstFrame_{};
  std::unique_ptr<TemplateLibrary> staged_;
  std::string error_;
  int reloads_ = 0;
  std::unique_ptr<TemplateLibrary> overlayLibrary_;
  Ref<GameObject> overlay_;
};

}  // namespace swathe
