// Gamepad rumble over the whole game: a stand-in for a pad's motors (no pad
// can be plugged in here) connected the way the window runner connects a
// real one. The game's haptic pulses (the player's crash, a knock-out)
// reach it as the pad would feel them; the vibration setting off sends
// nothing; a pad pulled out while it rumbles is let go, and a new one works.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/App.hpp"
#include "core/GameManager.hpp"
#include "platform/input/Input.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Time.hpp"
#include "platform/services/Haptics.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UiSystem.hpp"
#include "support/BotGame.hpp"
#include "vehicles/AIController.hpp"
#include "vehicles/PlayerAIManager.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {
namespace {

struct Rumble {
  float low, high;
  int ms;
  double gameTime;
};
struct MotorLog {
  std::vector<Rumble> rumbles;
  bool released = false;
};

class MotorDouble : public RumbleMotor {
 public:
  explicit MotorDouble(std::shared_ptr<MotorLog> log) : log_(std::move(log)) {}
  ~MotorDouble() override { log_->released = true; }
  bool Rumble(float low, float high, int ms) override {
    log_->rumbles.push_back({low, high, ms, Time::timeAsDouble()});
    return true;
  }

 private:
  std::shared_ptr<MotorLog> log_;
};

std::shared_ptr<MotorLog> PlugIn(int32_t id) {
  auto log = std::make_shared<MotorLog>();
  Input::ConnectPad(id, std::make_unique<MotorDouble>(log));
  return log;
}

// What SDL sends when a pad is pulled out.
void PullOut(int32_t id) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERDEVICEREMOVED;
  e.cdevice.which = id;
  Input::HandleEvent(e);
}

class PadRun : public test::BotGame {
 public:
  PadRun() { Haptics::ClearRecorded(); }
  ~PadRun() {
    for (int32_t id : {1, 2}) PullOut(id);
  }
  void StartRace() { BotGame::StartRace(3); }
  // Frames until the throttle lets a new pulse through, then an opponent
  // ahead of the start is hit by the player, as its trigger reports it.
  bool KnockOutAnOpponent() {
    while (now() + 1e-6 < gm().timeLastVibrateFinished() + gm().minTimeToAllowNewVibrate()) Frame();
    PlayerAIManager* roster = PlayerAIManager::Instance.Get();
    Collider* player = gm().mPlayer->GetComponent<Collider>();
    if (!roster || !player) return false;
    const int before = roster->knockouts;
    for (const Ref<AIController>& r : roster->playerAIs) {
      AIController* ai = r.Get();
      if (!ai || ai->isDamage || ai->transform().position().z < AIController::kStartZoneEnd)
        continue;
      ai->OnTriggerEnter(*player);
      break;
    }
    return roster->knockouts == before + 1;
  }
  // Into the right fence; returns the game time span of the frame the race
  // was lost in (physics steps inside it have times of their own).
  struct Span {
    double from = -1, to = -1;
    bool Holds(double t) const { return t > from - 1e-9 && t < to + 1e-9; }
  };
  Span CrashIntoTheFence() {
    for (int i = 0; i < 60 * 20; ++i) {
      const double before = now();
      Frame(1.0f);
      if (gm().mGameState == E_GameState::OverGame) return {before, now()};
    }
    return {};
  }
};

void ExpectTicks(const std::vector<Rumble>& rumbles) {
  const PadPulse tick = PadPulseFor(HapticKind::Selection);
  for (const Rumble& r : rumbles) {
    EXPECT_FLOAT_EQ(r.low, tick.low);
    EXPECT_FLOAT_EQ(r.high, tick.high);
    EXPECT_EQ(r.ms, tick.ms);
  }
}

size_t RumblesAt(const MotorLog& log, double t) {
  size_t n = 0;
  for (const Rumble& r : log.rumbles) n += std::abs(r.gameTime - t) < 1e-9;
  return n;
}
size_t RumblesIn(const MotorLog& log, const PadRun::Span& span) {
  size_t n = 0;
  for (const Rumble& r : log.rumbles) n += span.Holds(r.gameTime);
  return n;
}

TEST(PadRumble, FeelsEveryPulseOfTheRaceAsTheLightTickWithItsLength) {
  // The two kinds as a pad plays them: light and short, heavy and long.
  const PadPulse tick = PadPulseFor(HapticKind::Selection);
  const PadPulse knock = PadPulseFor(HapticKind::ImpactHeavy);
  EXPECT_LT(tick.low + tick.high, knock.low + knock.high);
  EXPECT_LT(tick.ms, knock.ms);

  PadRun run;
  ASSERT_TRUE(run.ok());
  const auto pad = PlugIn(1);
  run.StartRace();
  ASSERT_TRUE(run.KnockOutAnOpponent());
  EXPECT_EQ(RumblesAt(*pad, run.now()), 1u) << "the knock-out did not rumble";

  const PadRun::Span crash = run.CrashIntoTheFence();
  ASSERT_GE(crash.to, 0) << "the player never crashed";
  EXPECT_EQ(RumblesIn(*pad, crash), 1u) << "the crash did not rumble";
  // Every pulse the game asked for, and nothing else, reached the pad.
  EXPECT_GE(pad->rumbles.size(), 2u);
  EXPECT_EQ(pad->rumbles.size(), Haptics::Recorded().size());
  ExpectTicks(pad->rumbles);
}

TEST(PadRumble, VibrationSwitchedOffSendsNothing) {
  PadRun run;
  ASSERT_TRUE(run.ok());
  const auto pad = PlugIn(1);
  run.Seconds(2);
  ASSERT_TRUE(run.Tap("ButtonSetting"));
  run.Seconds(0.5);
  ASSERT_TRUE(run.Tap("ButtonVibrate"));
  EXPECT_EQ(Store::Main().GetInt("Vibrate", 1), 0);
  ASSERT_TRUE(run.Tap("ButtonClose"));
  run.Seconds(0.5);
  ASSERT_TRUE(run.Tap("ButtonStartGame"));
  run.Seconds(3);
  ASSERT_EQ(run.gm().mGameState, E_GameState::RunGame);
  EXPECT_TRUE(run.KnockOutAnOpponent());
  const PadRun::Span crash = run.CrashIntoTheFence();
  ASSERT_GE(crash.to, 0);
  // The crash asked (the throttle moved), and nothing was sent.
  EXPECT_TRUE(crash.Holds(run.gm().timeLastVibrateFinished()));
  EXPECT_TRUE(pad->rumbles.empty());
  EXPECT_TRUE(Haptics::Recorded().empty());
}

TEST(PadRumble, APadPulledOutMidPulseIsLetGoAndANewOneTakesOver) {
  PadRun run;
  ASSERT_TRUE(run.ok());
  const auto first = PlugIn(1);
  ASSERT_NO_FATAL_FAILURE(run.StartRace());
  ASSERT_TRUE(run.KnockOutAnOpponent());
  ASSERT_EQ(first->rumbles.size(), 1u);
  // Pulled out while the knock-out's tick runs, a frame into it.
  run.Frame();
  ASSERT_LT(run.now() - first->rumbles.back().gameTime, first->rumbles.back().ms / 1000.0);
  PullOut(1);
  EXPECT_TRUE(first->released);
  EXPECT_EQ(Input::padCount(), 0u);
  // The race goes on, its pulses asked for and felt by nobody.
  const size_t asked = Haptics::Recorded().size();
  run.Seconds(0.5);
  ASSERT_TRUE(run.KnockOutAnOpponent());
  EXPECT_EQ(run.gm().mGameState, E_GameState::RunGame);
  EXPECT_EQ(Haptics::Recorded().size(), asked + 1);
  EXPECT_FALSE(Input::Rumble(0.5f, 0.5f, 10));
  EXPECT_EQ(first->rumbles.size(), 1u);

  const auto second = PlugIn(2);
  ASSERT_TRUE(run.KnockOutAnOpponent());
  EXPECT_EQ(RumblesAt(*second, run.now()), 1u);
  EXPECT_EQ(first->rumbles.size(), 1u);
  ExpectTicks(second->rumbles);
}

}  // namespace
}  // namespace swathe
