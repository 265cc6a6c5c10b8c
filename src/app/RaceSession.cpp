#include "app/RaceSession.hpp"

#include <fmt/format.h>

#include <sstream>

#include "app/Bot.hpp"
#include "core/DataManager.hpp"
#include "core/GameManager.hpp"
#include "core/LevelRules.hpp"
#include "platform/base/Log.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/ui/UiSystem.hpp"
#include "vehicles/PlayerAIManager.hpp"

namespace swathe {
namespace {

// Frames the bot waits on a screen before it taps, as a player would.
constexpr int64_t kStartDelay = 30;
constexpr int64_t kRestartDelay = 60;
// A race's report is written this many frames after its end, the same in a
// run and in its replay, so both read the same stored progress.
constexpr int64_t kReportDelay = kRestartDelay - 1;

}  // namespace

RaceSession::~RaceSession() = default;

std::unique_ptr<RaceSession> RaceSession::Create(Options& options, std::string& error) {
  std::unique_ptr<RaceSession> s(new RaceSession());
  if (!options.replay.empty()) {
    std::ifstream in(options.replay);
    if (!in) {
      error = "cannot read the replay " + options.replay.string();
      return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::optional<ReplayScript> script = ParseReplay(text.str(), options.replay.string(), error);
    if (!script) return nullptr;
    s->script_ = std::move(*script);
    s->replaying_ = true;
    options.seed = s->script_.seed;
    options.seedGiven = true;
    // The vehicle it was played with, unless the command line names one.
    if (s->script_.vehicle && !options.vehicle) options.vehicle = s->script_.vehicle;
    if (s->script_.track) options.track = s->script_.track;
  }
  if (!options.record.empty()) {
    s->record_.open(options.record, std::ios::out | std::ios::trunc);
    if (!s->record_) {
      error = "cannot write the record file " + options.record.string();
      return nullptr;
    }
    s->record_ << "swathe-replay 1\nseed " << options.seed << "\n";
    if (options.vehicle) s->record_ << "vehicle " << PlayerVehicleName(*options.vehicle) << "\n";
    if (options.track) s->record_ << "track " << EncodeTrack(*options.track) << "\n";
  }
  if (!options.report.empty()) {
    s->report_.open(options.report, std::ios::out | std::ios::trunc);
    if (!s->report_) {
      error = "cannot write the report file " + options.report.string();
      return nullptr;
    }
  }
  if (options.autoplay && !s->replaying_) s->bot_ = std::make_unique<Bot>();
  s->options_ = options;
  return s;
}

bool RaceSession::EndsBefore(int64_t frame) const {
  if (finished_) return true;
  if (replaying_) return script_.endFrame >= 0 && frame >= script_.endFrame;
  if (!bot_) return false;
  const int wanted = std::max(1, options_.races);
  return racesEnded_ >= wanted && racesEnded_ == racesStarted_ && !restarted_ &&
         frame >= endedAtFrame_ + kRestartDelay;
}

void RaceSession::TryTaps(Game& game, int64_t frame) {
  size_t i = 0;
  while (i < taps_.size()) {
    const PendingTap& tap = taps_[i];
    std::string why;
    if (Ui::TapButtonOnScreen(game.scene(), tap.handler, &why)) {
      // Recorded when it landed, so a replay of the record taps on the same frame.
      Record(ReplayEvent{frame, ReplayEvent::Tap, 0, {}, tap.handler, 0});
      taps_.erase(taps_.begin() + static_cast<long>(i));
      continue;
    }
    if (frame - tap.frame >= kTapPatience) {
      Log::Warning(fmt::format("replay: the tap on {} from frame {} is dropped after {} frames: {}",
                               tap.handler, tap.frame, frame - tap.frame, why));
      taps_.erase(taps_.begin() + static_cast<long>(i));
      continue;
    }
    break;  // later taps wait behind it, so they keep their order
  }
}

void RaceSession::Record(const ReplayEvent& e) {
  if (record_.is_open()) record_ << FormatReplayEvent(e) << "\n";
}

void RaceSession::Apply(Game& game, const ReplayEvent& e) {
  switch (e.kind) {
    case ReplayEvent::TouchDown:
      Input::InjectTouchDown(e.finger, e.position);
      break;
    case ReplayEvent::TouchMove:
      Input::InjectTouchMove(e.finger, e.position);
      break;
    case ReplayEvent::TouchUp:
      Input::InjectTouchUp(e.finger, e.position);
      break;
    case ReplayEvent::Axis:
      Input::InjectAxis(e.name, e.value);
      break;
    case ReplayEvent::KeyDown:
    case ReplayEvent::KeyUp:
      Input::InjectKey(Input::KeyFromName(e.name), e.kind == ReplayEvent::KeyDown);
      break;
    case ReplayEvent::Tap:
      // Recorded when it lands.
      taps_.push_back(PendingTap{e.name, e.frame});
      TryTaps(game, e.frame);
      return;
  }
  Record(e);
}

void RaceSession::BeforeFrame(Game& game, int64_t frame) {
  if (EndsBefore(frame)) {
    finished_ = true;
    return;
  }
  // A car chosen in the settings (not on the command line) is named once the
  // store is open, so the replay drives it on any progress.
  if (frame == 0 && record_.is_open() && !options_.vehicle &&
      CurrentPlayerVehicle() == PlayerVehicle::Wheeled)
    record_ << "vehicle wheeled\n";
  TryTaps(game, frame);
  if (replaying_) {
    while (nextEvent_ < script_.events.size() && script_.events[nextEvent_].frame <= frame) {
      ReplayEvent e = script_.events[nextEvent_++];
      e.frame = frame;
      Apply(game, e);
    }
    return;
  }
  if (!bot_) return;
  GameManager* gm = GameManager::Instance.Get();
  if (!gm) return;
  const int wanted = std::max(1, options_.races);
  if (!taps_.empty()) return;  // the bot waits for its tap to land, as a player would
  if (gm->mGameState == E_GameState::ReadyGame && gm->isLoaded && racesStarted_ == racesEnded_ &&
      racesStarted_ < wanted && frame >= endedAtFrame_ + kStartDelay) {
    Apply(game, ReplayEvent{frame, ReplayEvent::Tap, 0, {}, "ButtonStartGame", 0});
    return;
  }
  if (racesEnded_ > 0 && racesEnded_ == racesStarted_ && !restarted_ &&
      frame >= endedAtFrame_ + kRestartDelay) {
    restarted_ = true;
    Apply(game, ReplayEvent{frame, ReplayEvent::Tap, 0, {}, "ButtonReStart", 0});
    return;
  }
  if (gm->mGameState == E_GameState::RunGame) {
    const float axis = bot_->Steer(game);
    if (axis != lastAxis_) {
      Apply(game, ReplayEvent{frame, ReplayEvent::Axis, 0, {}, "Horizontal", axis});
      lastAxis_ = axis;
    }
  }
}

void RaceSession::RecordTap(int64_t frame, const std::string& handler) {
  if (!record_.is_open() || bot_ || replaying_) return;
  ReplayEvent e;
  e.frame = frame;
  e.kind = ReplayEvent::Tap;
  e.name = handler;
  Record(e);
}

void RaceSession::RecordLiveInput(int64_t frame) {
  // A player's own input (window events) as the game saw it this frame; a
  // replay injects it before the same frame, which gives the same state.
  for (int i = 0; i < Input::touchCount(); ++i) {
    const Touch t = Input::GetTouch(i);
    ReplayEvent e{frame,
                  ReplayEvent::TouchMove,
                  t.fingerId >= 0 && t.fingerId < 10 ? t.fingerId : i,
                  t.position,
                  "",
                  0};
    if (t.phase == TouchPhase::Began)
      e.kind = ReplayEvent::TouchDown;
    else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled)
      e.kind = ReplayEvent::TouchUp;
    else if (t.phase == TouchPhase::Stationary)
      continue;
    Record(e);
  }
  const float axis = Input::GetAxisRaw("Horizontal");
  if (axis != lastAxis_) {
    Record(ReplayEvent{frame, ReplayEvent::Axis, 0, {}, "Horizontal", axis});
    lastAxis_ = axis;
  }
  // The wheeled car's pedals.
  const std::pair<const char*, float*> pedals[] = {{"Vertical", &lastVertical_},
                                                   {"Handbrake", &lastHandbrake_}};
  for (auto [name, last] : pedals) {
    const float value = Input::GetAxisRaw(name);
    if (value == *last) continue;
    Record(ReplayEvent{frame, ReplayEvent::Axis, 0, {}, name, value});
    *last = value;
  }
}

void RaceSession::AfterFrame(Game& game, int64_t frame) {
  if (record_.is_open() && !bot_ && !replaying_) RecordLiveInput(frame);
  GameManager* gm = GameManager::Instance.Get();
  if (!gm) return;
  const Clock& clock = game.scene().clock();
  if (ended_ && frame >= endedAtFrame_ + kReportDelay) WriteReport(game);
  if (!running_ && gm->mGameState == E_GameState::RunGame) {
    if (ended_) WriteReport(game);  // restarted before the report was due
    running_ = true;
    restarted_ = false;
    ++racesStarted_;
    raceStartFrame_ = frame;
    raceStartTime_ = clock.time;
    raceEndFrame_ = frame - 1;  // not ended yet
    resultAtStart_ = gm->lastResult();
    maxCutsSinceCheck_ = 0;
    levelBefore_ = DataManager::PlayerLevel();
    track_ = gm->trackCode();
    checkPointBefore_ = DataManager::PlayerCheckPoint();
  }
  if (running_) {
    maxCutsSinceCheck_ = std::max(maxCutsSinceCheck_, gm->mCutGrassCount());
    if (gm->mGameState != E_GameState::RunGame && raceEndFrame_ < raceStartFrame_) {
      raceEndFrame_ = frame;
      raceEndTime_ = clock.time;
      cuts_ = gm->mLevelScore();
      score_ = gm->mLevelScore();
      checks_ = gm->mLevelCheckNum();
      // Opponents crash only in a running race: the tally at its end is the race's.
      const PlayerAIManager* roster = PlayerAIManager::Instance.Get();
      knockouts_ = roster ? roster->knockouts : 0;
      opponentCrashes_ = roster ? roster->fenceCrashes : 0;
    }
    // One race, one line: a result left from an earlier race (a race started
    // without a reset) is not this race's end, and a race that is reset
    // before it ends has nothing to report.
    if (gm->mGameState == E_GameState::ReadyGame) {
      running_ = false;
      --racesStarted_;
    }
    if (running_ && gm->lastResult() >= 0 && resultAtStart_ < 0 &&
        raceEndFrame_ >= raceStartFrame_) {
      running_ = false;
      ended_ = true;
      result_ = gm->lastResult();
      ++racesEnded_;
      endedAtFrame_ = frame;
    }
  }
  // A replay without an end line stops once its input is spent and no race runs.
  if (replaying_ && script_.endFrame < 0 && nextEvent_ >= script_.events.size() && taps_.empty() &&
      !running_ && !ended_)
    finished_ = true;
}

void RaceSession::WriteReport(Game& /*game*/) {
  if (!ended_) return;
  ended_ = false;
  const int level = DataManager::PlayerLevel();
  const int target = LevelRules::CutTarget(levelBefore_);
  const std::string line = fmt::format(
      "{{\"race\": {}, \"result\": \"{}\", \"cuts\": {}, \"score\": {}, \"checks\": {}, "
      "\"cutTarget\": {}, \"passedCutTarget\": {}, \"gameSeconds\": {:.3f}, \"frames\": {}, "
      "\"levelBefore\": {}, \"checkPointBefore\": {}, \"levelAfter\": {}, \"checkPointAfter\": {}, "
      "\"knockouts\": {}, \"opponentCrashes\": {}, \"track\": \"{}\"}}",
      racesEnded_, result_ == 1 ? "won" : "lost", cuts_, score_, checks_, target,
      maxCutsSinceCheck_ >= target ? "true" : "false", raceEndTime_ - raceStartTime_,
      raceEndFrame_ - raceStartFrame_, levelBefore_, checkPointBefore_, level,
      DataManager::PlayerCheckPoint(), knockouts_, opponentCrashes_, track_);
  if (report_.is_open()) {
    report_ << line << "\n";
    report_.flush();
  }
}

void RaceSession::Close(Game& game, int64_t frames) {
  WriteReport(game);
  if (record_.is_open()) {
    record_ << frames << " end\n";
    record_.flush();
  }
}

}  // namespace swathe
