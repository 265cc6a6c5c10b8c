// The runners: command line, booting the game, and the frame loops for the
// headless run, the window and screenshots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/PlayerVehicle.hpp"
#include "platform/services/Haptics.hpp"
#include "track/TrackCode.hpp"

namespace swathe {

class DataDirLock;
class LiveReload;
class Scene;
class TemplateLibrary;

enum class RunMode { Window, Headless, Screenshot, Help, Version };

struct Options {
  RunMode mode = RunMode::Window;
  int64_t frames = -1;  // --frames N
  double seconds = -1;  // --seconds S
  uint64_t seed = 0;    // --seed N
  bool seedGiven = false;
  std::optional<TrackId> track;          // --track CODE: the first race's track
  std::filesystem::path dataDir;         // --data-dir DIR (empty: the default data directory)
  std::filesystem::path assetsDir;       // --assets DIR (empty: the built-in assets folder)
  std::filesystem::path screenshot;      // --screenshot FILE.png
  bool autoplay = false;                 // --autoplay: the bot plays
  int races = 1;                         // --races N (with --autoplay)
  std::filesystem::path record;          // --record FILE
  std::filesystem::path replay;          // --replay FILE
  std::filesystem::path report;          // --report FILE
  std::optional<PlayerVehicle> vehicle;  // --vehicle NAME (none: the stored setting)
  int width = 1280;
  int height = 720;
  // Whether the sound device opens. A headless run has nothing to hear and
  // would only wait for the device to close; a tool that listens to the
  // mixer headless sets it.
  bool sound = true;
  // --msaa N: samples per pixel of the scene (0: none) and --render-scale P:
  // the scene at P percent of the window's size, for this run; without them
  // the stored settings (GraphicsSettings: no multisampling, 100 %). Software
  // GL pays for every sample, so multisampling is off unless asked for.
  std::optional<int> msaa;
  std::optional<int> renderScale;
  // --watch: edited templates and scene files are read again while the game
  // runs and put into use at the next reset (LiveReload).
  bool watch = false;

  // Frames to run: --frames N, or --seconds S at 60 frames per second, or
  // `otherwise` when neither was given.
  int64_t FrameLimit(int64_t otherwise) const;
};

// How a haptic pulse feels on a gamepad: the two motors' strengths (0..1) and
// how long they run. A booted game rumbles every connected pad with it.
struct PadPulse {
  float low, high;
  int ms;
};
PadPulse PadPulseFor(HapticKind kind);

// Parses argv. On a bad flag or value returns false and fills `error`.
bool ParseCommandLine(int argc, const char* const* argv, Options& out, std::string& error);
std::string UsageText();
std::string VersionText();

// A booted game: log and store opened, components registered, assets loaded
// and validated, the launch scene built with its systems (physics, input).
class Game {
 public:
  // Null on failure, with a message for the user in `error` (exit code 2).
  static std::unique_ptr<Game> Boot(const Options& options, std::string& error);
  ~Game();

  Scene& scene() { return *scene_; }
  const Options& options() const { return options_; }
  // One frame of `realDelta` seconds.
  void Frame(double realDelta);
  // At the end of a run: retries the progress a full disk held back and folds the
  // write-ahead log into progress.db. False (with a message for the user in
  // `error`) when some progress is still unsaved; the runners then exit with 1.
  bool SaveProgress(std::string& error);
  // The live data reload of a --watch run, else null.
  LiveReload* liveReload() { return reload_.get(); }

 private:
  Game() = default;
  Options options_;
  std::unique_ptr<DataDirLock> lock_;  // this run's claim on the data directory
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<LiveReload> reload_;
};

// Frame loops; each returns the process exit code.
int RunHeadless(const Options& options);
int RunWindowed(const Options& options);
int RunScreenshot(const Options& options);
// The browser build's loop (WebRunner.cpp): returns at once, the page's frames
// drive the game from then on.
int RunWeb(const Options& options);

}  // namespace swathe
