// The same race at different frame rates: the vehicle drives per second of game
// time and picks its velocity at every physics step, and the track grows
// between the same two steps, so a slow frame (several physics steps) or a fast
// one (often none) covers the same track as the headless 1/60 s frame, also
// over whole races with opponents knocked out in slow motion: the dying
// drivers animate at the physics step (their ragdolls take over between the
// same two steps), and passed rows and the vehicle's lean change the world at
// the step too, and the solver meets the contacts in the same order whatever
// left the world at the end of which frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/App.hpp"
#include "core/GameManager.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UiSystem.hpp"
#include "support/TempDir.hpp"
#include "vehicles/PlayerAIManager.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {
namespace {

// Holds the steering axis at `axis` from `from` seconds of race time on. The
// times are thirds of a second: a frame starts there at 15, 30, 60 and 144 fps
// alike, so every rate steers over the same stretch of game time.
struct SteerAt {
  double from;
  float axis;
};

struct RaceOutcome {
  float distanceAt3s = 0;  // forward distance three seconds into the race
  float distance = 0;      // forward distance when the race was decided
  int cuts = 0;
  int checks = 0;
  int knockouts = 0;
  int result = -1;           // 1 won, 0 lost
  double decidedAfter = -1;  // race seconds until the race was decided
};

// Boots the game, starts a race two seconds in and plays `script` with frames
// of 1/fps seconds until the end panel shows.
RaceOutcome PlayRace(double fps, uint64_t seed, const std::vector<SteerAt>& script) {
  test::TempDir data;
  Options o;
  o.mode = RunMode::Headless;
  o.assetsDir = SWATHE_TEST_ASSETS;
  o.dataDir = data.path();
  o.seed = seed;
  std::string error;
  std::unique_ptr<Game> game = Game::Boot(o, error);
  EXPECT_TRUE(game) << error;
  RaceOutcome out;
  if (!game) return out;
  const double dt = 1.0 / fps;
  const Clock& clock = game->scene().clock();
  while (clock.time + 1e-6 < 2.0) game->Frame(dt);
  GameManager* gm = GameManager::Instance.Get();
  EXPECT_TRUE(gm && gm->isLoaded);
  if (!gm || !gm->isLoaded) return out;
  std::string why;
  EXPECT_TRUE(Ui::TapButtonOnScreen(game->scene(), "ButtonStartGame", &why)) << why;
  const double start = clock.time;
  const float startZ = gm->mPlayer->transform().position().z;
  size_t next = 0;
  while (gm->lastResult() < 0 && clock.time - start < 40) {
    const double t = clock.time - start;
    while (next < script.size() && script[next].from <= t + 1e-6)
      Input::InjectAxis("Horizontal", script[next++].axis);
    game->Frame(dt);
    const double after = clock.time - start;
    PlayerController* player = gm->mPlayer.Get();
    if (!player) break;
    const float z = player->transform().position().z - startZ;
    if (out.distanceAt3s == 0 && after + 1e-6 >= 3.0) out.distanceAt3s = z;
    if (out.decidedAfter < 0 && gm->mGameState != E_GameState::RunGame) {
      out.decidedAfter = after;
      out.distance = z;
      out.cuts = gm->mLevelScore();
      out.checks = gm->mLevelCheckNum();
      if (PlayerAIManager* roster = PlayerAIManager::Instance.Get())
        out.knockouts = roster->knockouts;
    }
  }
  out.result = gm->lastResult();
  Input::InjectAxis("Horizontal", 0);
  game.reset();
  Store::SetMain(nullptr);
  return out;
}

struct Case {
  const char* name;
  uint64_t seed;
  std::vector<SteerAt> script;
  bool wholeRace = false;  // won at the finish, with opponents knocked out on the way
  int knockouts = 0;       // at least this many opponents knocked out at 60 fps
};

class FrameRateTest : public ::testing::TestWithParam<Case> {};

TEST_P(FrameRateTest, TheSameInputGivesTheSameRaceAtEveryFrameRate) {
  const Case& c = GetParam();
  const RaceOutcome ref = PlayRace(60, c.seed, c.script);
  ASSERT_GE(ref.result, 0) << "the race at 60 fps never ended";
  // Three seconds at the vehicle's forward speed, less a little for the start.
  EXPECT_NEAR(ref.distanceAt3s, 3 * PlayerController::kForwardSpeed, 1.0f);
  if (c.wholeRace) {
    EXPECT_EQ(ref.result, 1);
    EXPECT_GT(ref.decidedAfter, 30);
    EXPECT_GT(ref.knockouts, 0);
  }
  // A knock-out throws the driver off (a ragdoll, a replacement opponent, slow
  // motion): the race after it must not depend on the frame rate either.
  EXPECT_GE(ref.knockouts, c.knockouts);
  for (double fps : {15.0, 30.0, 144.0}) {
    SCOPED_TRACE(testing::Message() << fps << " fps");
    const RaceOutcome r = PlayRace(fps, c.seed, c.script);
    EXPECT_EQ(r.result, ref.result);
    EXPECT_EQ(r.checks, ref.checks);
    EXPECT_EQ(r.knockouts, ref.knockouts);
    // The end is seen only at the end of a frame: at 15 fps up to 1.3 units
    // of track and 0.07 s after it happened.
    EXPECT_NEAR(r.distanceAt3s, ref.distanceAt3s, 1.5f);
    EXPECT_NEAR(r.distance, ref.distance, 1.5f);
    EXPECT_NEAR(r.decidedAfter, ref.decidedAfter, 0.15);
    EXPECT_NEAR(r.cuts, ref.cuts, 0.01 * ref.cuts);
    std::printf("%s at %g fps: %s after %.3f s, %.2f units, %d cuts, %d checks, %d knock-outs\n",
                c.name, fps, r.result == 1 ? "won" : "lost", r.decidedAfter, r.distance, r.cuts,
                r.checks, r.knockouts);
  }
  std::printf("%s at 60 fps: %s after %.3f s, %.2f units, %d cuts, %d checks\n", c.name,
              ref.result == 1 ? "won" : "lost", ref.decidedAfter, ref.distance, ref.cuts,
              ref.checks);
}

INSTANTIATE_TEST_SUITE_P(
    Races, FrameRateTest,
    ::testing::Values(
        // Straight down the middle until a fence stops it.
        Case{"NoInput", 5, {}},
        // A lane change right, then back left at 40 % steering.
        Case{"PartSteering", 3, {{1.0 / 3, 1}, {1.0, 0}, {4.0, -0.4}, {6.0, 0}}},
        // Two lane changes at full steering.
        Case{"TwoLaneChanges", 7, {{2.0 / 3, -1}, {5.0 / 3, 0}, {5.0, 1}, {6.0, 0}}},
        // Round the first stub and a quarter of a minute down the track.
        Case{"RoundTheFirstStub", 2, {{2.0 / 3, -1}, {1.0, 0}}},
        // A whole race to the finish (31 s), an opponent knocked out on the way.
        Case{"WholeRace", 11, {{2.0 / 3, 1}, {4.0 / 3, 0}}, true, 1},
        // The same input on other tracks: whole races with one to four knock-outs,
        // the dying drivers' ragdolls and their replacements' falls on the way.
        Case{"WholeRaceSeed6", 6, {{2.0 / 3, 1}, {4.0 / 3, 0}}, true, 1},
        Case{"WholeRaceSeed2", 2, {{2.0 / 3, 1}, {4.0 / 3, 0}}, true, 2},
        Case{"WholeRaceSeed3", 3, {{2.0 / 3, 1}, {4.0 / 3, 0}}, true, 3},
        // The same input on seed 4: a knock-out, then a crash at 17 s.
        Case{"KnockOutThenCrash", 4, {{2.0 / 3, 1}, {4.0 / 3, 0}}, false, 1},
        Case{"WholeRaceSeed5", 5, {{2.0 / 3, 1}, {4.0 / 3, 0}}, true, 1},
        Case{"WholeRaceSeed7", 7, {{2.0 / 3, 1}, {4.0 / 3, 0}}, true, 2},
        Case{"WholeRaceSeed8", 8, {{2.0 / 3, 1}, {4.0 / 3, 0}}, true, 1},
        // Left, then right: an early crash, at 4 s.
        Case{"LeftThenRightIntoTheFence",
             1,
             {{1.0 / 3, -1}, {1.0, 0}, {5.0, 1}, {17.0 / 3, 0}},
             false,
             0}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace swathe
