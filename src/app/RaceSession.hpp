// RaceSession: what a run does besides running frames — the bot (--autoplay),
// playing a replay (--replay), recording the input (--record), writing one
// JSON line per race end (--report) and counting races (--races). Both the
// headless and the window runner call it around every frame.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/App.hpp"
#include "app/Replay.hpp"

namespace swathe {

class Bot;
class Game;

class RaceSession {
 public:
  // Reads the replay (its seed then replaces options.seed) and opens the
  // record and report files. Null with a message when a file is unusable.
  static std::unique_ptr<RaceSession> Create(Options& options, std::string& error);
  ~RaceSession();

  // Before game frame `frame` (0 = the first): feeds that frame's input.
  void BeforeFrame(Game& game, int64_t frame);
  // After the frame: notices race starts and ends, restarts races.
  void AfterFrame(Game& game, int64_t frame);
  // True once the asked races are over or the replay has ended.
  bool finished() const { return finished_; }
  // True when the run will stop before `frame` (a replay's end line, or the
  // bot's last race over): a runner that must keep the last frame it shows
  // asks before it starts the next one.
  bool EndsBefore(int64_t frame) const;
  int racesEnded() const { return racesEnded_; }
  // A button the runner pressed for a key (P or Escape for the pause menu),
  // kept in the recording as a tap before `frame`.
  void RecordTap(int64_t frame, const std::string& handler);
  // Writes what is pending (a report of a race that ended in the last frames)
  // and closes the record with the number of frames the run had.
  void Close(Game& game, int64_t frames);

  // A tap, scripted or the bot's, does what a finger would do there: only a
  // button that is shown, interactable and not covered takes it (see
  // Ui::TapButtonOnScreen). Until one does, the tap waits, up to this many
  // frames, so a tap written for the menu before it is ready (or behind the
  // loading cover) lands as soon as the menu can take it. Then it is dropped
  // with a warning in the log that says what was in the way.
  static constexpr int64_t kTapPatience = 300;

 private:
  struct PendingTap {
    std::string handler;
    int64_t frame;  // when it was asked for
  };

  RaceSession() = default;
  void Apply(Game& game, const ReplayEvent& e);
  // Taps what can be tapped now, in order; drops what waited too long.
  void TryTaps(Game& game, int64_t frame);
  void Record(const ReplayEvent& e);
  void RecordLiveInput(int64_t frame);
  void WriteReport(Game& game);

  Options options_;
  ReplayScript script_;
  bool replaying_ = false;
  size_t nextEvent_ = 0;
  std::ofstream record_;
  std::ofstream report_;
  std::unique_ptr<Bot> bot_;
  bool finished_ = false;
  std::vector<PendingTap> taps_;  // oldest first

  // The race in progress.
  bool running_ = false;
  bool ended_ = false;  // GameOver happened; report pending
  int64_t raceStartFrame_ = 0;
  double raceStartTime_ = 0;
  int64_t raceEndFrame_ = 0;
  double raceEndTime_ = 0;
  int maxCutsSinceCheck_ = 0;
  std::string track_;  // the race's track code
  int levelBefore_ = 1;
  int checkPointBefore_ = 0;
  int result_ = -1;
  // The game's last result when the race started: a result left over from an
  // earlier race is not this race's end.
  int resultAtStart_ = -1;
  int cuts_ = 0, score_ = 0, checks_ = 0;
  int knockouts_ = 0, opponentCrashes_ = 0;
  int racesStarted_ = 0;
  int racesEnded_ = 0;
  int64_t endedAtFrame_ = 0;
  bool restarted_ = false;
  float lastAxis_ = 0;
  float lastVertical_ = 0, lastHandbrake_ = 0;
};

}  // namespace swathe
