#include "platform/physics/Collider.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/scene/Time.hpp"
#include "platform/services/Haptics.hpp"
#include "support/RaceFixture.hpp"
#include "track/WorldGrass.hpp"
#include "track/WorldPlaneFinishLine.hpp"
#include "ui/EndPanel.hpp"
#include "vehicles/TouchEvent.hpp"

namespace swathe {
namespace {

class RaceTest : public test::RaceFixture {
 protected:
  void StartRace() {
    Load(extra);
    UntilLoaded();
    gm().StartNewGame();
  }
  // Standing crops of the first segment (the track streams more as the vehicle goes).
  int StandingCrops() {
    int n = 0;
    GameObject* first = scene->Find("Track")->child(0);
    for (WorldGrass* c : first->GetComponentsInChildren<WorldGrass>()) n += c ? 1 : 0;
    return n;
  }
  // Runs until the race state leaves RunGame, at most `seconds`.
  void RunUntilOver(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60) && gm().mGameState == E_GameState::RunGame;
         ++i)
      Frames(1);
  }
  std::string extra;
};

TEST_F(RaceTest, TheCutterCutsEachCropOnceAndOnlyInARunningRace) {
  StartRace();
  ASSERT_EQ(StandingCrops(), 15);
  Frames(150);  // 2.5 s at 20 units per second: through the three rows
  // The body collider ("Player") entered the crops too; only "CarCut" counts.
  EXPECT_EQ(gm().mLevelScore(), 15);
  EXPECT_EQ(gm().mCutGrassCount(), 15);
  EXPECT_EQ(StandingCrops(), 0);
  // Cut crops leave the scene: they belong to no pool.
  EXPECT_EQ(ObjectPooler::instance->gameObject()->GetComponentsInChildren<WorldGrass>(true).size(),
            0u);
}

TEST_F(RaceTest, NoCutsOutsideRunGame) {
  StartRace();
  gm().mGameState = E_GameState::PauseGame;  // the vehicle keeps driving, crops must not fall
  Frames(85);  // the cutter is through the rows, the vehicle not yet 6 past them
  EXPECT_EQ(gm().mLevelScore(), 0);
  EXPECT_EQ(StandingCrops(), 15);
}

TEST_F(RaceTest, CutEffectsComeFromThePoolAndGoBack) {
  StartRace();
  gm().isTouching = true;  // eight cuts in ten play an effect, every cut asks for a pulse
  Haptics::ClearRecorded();
  Frames(150);
  ASSERT_EQ(gm().mLevelScore(), 15);
  const PoolType* pool = ObjectPooler::instance->FindPool("Spark");
  ASSERT_NE(pool, nullptr);
  int out = 0;
  for (const auto& r : pool->listGameObjects) out += r->activeSelf() ? 1 : 0;
  EXPECT_GT(pool->listGameObjects.size(), 2u);  // grew past its two
  EXPECT_GT(out, 0);
  // Played one unit ahead of its crop, under the effect node.
  for (const auto& r : pool->listGameObjects) {
    if (r->activeSelf()) {
      EXPECT_EQ(r->parent(), scene->Find("GameManager/Effects"));
    }
  }
  // Pulses are throttled to one per 0.075 s; three rows pass in well under a second.
  EXPECT_GE(Haptics::Recorded().size(), 1u);
  EXPECT_LT(Haptics::Recorded().size(), 15u);
  Frames(30);  // lifeTime 1.5 s after the cuts, before the next segment's rows
  for (const auto& r : pool->listGameObjects) {
    EXPECT_FALSE(r->activeSelf());
    EXPECT_EQ(r->parent(), ObjectPooler::instance->gameObject());
  }
}

TEST_F(RaceTest, FinishLineWinsOnceAndTheEndFollows) {
  extra = R"(, {"name": "Finish", "position": [0, 0, -10], "template": "Line"})";
  StartRace();
  scene->Find("Finish")->GetComponent<WorldPlaneFinishLine>()->isLevelFinish = true;
  RunUntilOver(3);
  EXPECT_EQ(gm().mGameState, E_GameState::OverGame);
  EXPECT_EQ(gm().lastResult(), -1);  // GameOver comes 0.8 s later
  Frames(47);
  EXPECT_EQ(gm().lastResult(), -1);
  Frames(2);
  EXPECT_EQ(gm().lastResult(), 1);
  gm().GameReset();
  EXPECT_EQ(gm().mGameState, E_GameState::ReadyGame);
  EXPECT_EQ(gm().lastResult(), -1);
}

// After a win the vehicle rolls on behind the end panel; the lines it crosses
// then (another finish, a checkpoint) and any later end call change nothing.
TEST_F(RaceTest, ARaceEndsOnceWhateverTheVehicleMeetsAfterwards) {
  extra = R"(, {"name": "Finish", "position": [0, 0, -10], "template": "Line"},
               {"name": "Finish2", "position": [0, -1, 5], "template": "Line"},
               {"name": "Check", "position": [0, -3, 20], "template": "Line"},
               {"name": "End", "components": [{"type": "EndPanel"}]})";
  StartRace();
  gm().endPanel = scene->Find("End")->GetComponent<EndPanel>();
  gm().endPanel->Hide(false);
  for (const char* line : {"Finish", "Finish2"})
    scene->Find(line)->GetComponent<WorldPlaneFinishLine>()->isLevelFinish = true;
  RunUntilOver(3);
  ASSERT_EQ(gm().mGameState, E_GameState::OverGame);
  const int score = gm().mLevelScore();
  Frames(60 * 4);  // through the second finish line and the checkpoint
  ASSERT_TRUE(scene->Find("Check")->GetComponent<WorldPlaneFinishLine>()->isTrigger);
  ASSERT_TRUE(scene->Find("Finish2")->GetComponent<WorldPlaneFinishLine>()->isTrigger);
  gm().GamePreOver(false);  // a late loss
  Frames(60);
  EXPECT_EQ(gm().lastResult(), 1);
  EXPECT_EQ(gm().mLevelCheckNum(), 0);
  EXPECT_EQ(gm().mLevelScore(), score);
  // One win from a fresh store: level 2, the race's score once.
  EXPECT_EQ(DataManager::PlayerLevel(), 2);
  EXPECT_EQ(DataManager::PlayerCheckPoint(), 0);
  EXPECT_EQ(DataManager::PlayerScore(), score);
  // A second GameOver (the panel already shows this race) applies nothing either.
  gm().GameOver(true);
  EXPECT_EQ(DataManager::PlayerLevel(), 2);
  EXPECT_EQ(DataManager::PlayerScore(), score);
}

// Continue pressed inside the 0.8 s between the end and the panel: the ended
// race's panel never opens over the menu.
TEST_F(RaceTest, AResetCancelsAPendingGameOver) {
  extra = R"(, {"name": "End", "components": [{"type": "EndPanel"}]})";
  StartRace();
  EndPanel* end = scene->Find("End")->GetComponent<EndPanel>();
  gm().endPanel = end;
  end->Hide(false);
  gm().GamePreOver(true);
  Frames(30);
  gm().GameReset();
  Frames(60);
  EXPECT_EQ(gm().lastResult(), -1);
  EXPECT_FALSE(end->gameObject()->activeSelf());
  EXPECT_EQ(DataManager::PlayerLevel(), 1);
  // The next race ends by its own first call.
  gm().StartNewGame();
  gm().GamePreOver(false);
  gm().GamePreOver(true);
  Frames(60);
  EXPECT_EQ(gm().lastResult(), 0);
  EXPECT_TRUE(end->gameObject()->activeSelf());
}

TEST_F(RaceTest, CheckpointLineRestartsTheCutCounter) {
  extra = R"(, {"name": "Check", "position": [0, -7.5, 45], "template": "Line"})";
  StartRace();
  Frames(150);
  EXPECT_EQ(gm().mCutGrassCount(), 15);
  for (int i = 0; i < 120 && gm().mLevelCheckNum() == 0; ++i) Frames(1);  // to the line at z 45
  EXPECT_EQ(gm().mCutGrassCount(), 0);
  EXPECT_EQ(gm().mLevelCheckNum(), 1);
  EXPECT_EQ(gm().mLevelScore(), 15);
  EXPECT_EQ(gm().mGameState, E_GameState::RunGame);
}

TEST_F(RaceTest, AFenceAheadCrashesThePlayerAndLosesTheRace) {
  extra = R"(, {"name": "Wall", "tag": "Fence", "position": [0, 2, -12],
                "components": [{"type": "BoxCollider", "size": [6, 6, 0.5]}]})";
  StartRace();
  RunUntilOver(3);
  EXPECT_TRUE(Log::Contains("-----PlayerDie----"));
  EXPECT_TRUE(player().isDamage);
  EXPECT_EQ(gm().mGameState, E_GameState::OverGame);
  // The gears were knocked loose: solid and falling.
  GameObject* gears = player().gears.Get();
  EXPECT_FALSE(gears->GetComponent<BoxCollider>()->isTrigger());
  EXPECT_TRUE(gears->GetComponent<Rigidbody>()->useGravity());
  Frames(60);
  EXPECT_EQ(gm().lastResult(), 0);
  // A crashed vehicle stops: its speeds stay frozen.
  const float speed = player().currentSpeedZ;
  Frames(10);
  EXPECT_EQ(player().currentSpeedZ, speed);
}

// A race nothing ends (here a plain wall, no fence, holds the vehicle back)
// is lost once it has run the limit, with a line in the log; a new race gets
// the whole limit again.
TEST_F(RaceTest, ARaceThatNeverEndsIsLostAtTheTimeLimit) {
  extra = R"(, {"name": "Block", "position": [0, 2, -12],
                "components": [{"type": "BoxCollider", "size": [20, 6, 0.5]}]})";
  StartRace();
  EXPECT_EQ(gm().raceTimeLimit, 300.0f);  // the game's own limit, when the scene names none
  gm().raceTimeLimit = 12;
  Frames(60 * 11);
  ASSERT_EQ(gm().mGameState, E_GameState::RunGame) << "the wall must hold the vehicle";
  EXPECT_FALSE(Log::Contains("-----RaceTimeLimit----"));
  Frames(60 * 1 + 2);
  EXPECT_EQ(gm().mGameState, E_GameState::OverGame);
  EXPECT_EQ(Log::Count("-----RaceTimeLimit----"), 1u);
  EXPECT_FALSE(Log::Contains("-----PlayerDie----"));
  Frames(60);
  EXPECT_EQ(gm().lastResult(), 0);
  EXPECT_EQ(DataManager::PlayerLevel(), 1);

  gm().GameReset();
  Frames(5);
  gm().StartNewGame();
  Frames(60 * 11);
  EXPECT_EQ(gm().mGameState, E_GameState::RunGame) << "the clock starts again with the race";
  Frames(60 * 1 + 2);
  EXPECT_EQ(gm().mGameState, E_GameState::OverGame);
  EXPECT_EQ(Log::Count("-----RaceTimeLimit----"), 2u);
}

TEST_F(RaceTest, ACutterInABridgeLosesTheRace) {
  extra = R"(, {"name": "Bridge", "position": [0, 2, -10], "components": [{"type": "WorldBridge"},
                {"type": "BoxCollider", "isTrigger": true, "size": [6, 4, 1]}]})";
  StartRace();
  RunUntilOver(3);
  EXPECT_TRUE(Log::Contains("-----CarCut----"));
  EXPECT_FALSE(Log::Contains("-----PlayerDie----"));
  EXPECT_TRUE(player().isDamage);
  Frames(60);
  EXPECT_EQ(gm().lastResult(), 0);
}

TEST_F(RaceTest, SpeedPadKicksOncePerContact) {
  extra =
      R"(, {"name": "Pad", "tag": "AddSpeed", "position": [0, 2.5, -14], "rotation": [9.4623, 0, 0],
                "components": [{"type": "BoxCollider", "size": [4, 0.2, 3]}]})";
  StartRace();
  float maxUp = 0;
  for (int i = 0; i < 60; ++i) {
    Frames(1);
    maxUp = std::max(maxUp, player().GetComponent<Rigidbody>()->velocity().y);
  }
  EXPECT_EQ(Log::Count("-----PlayerAddSpeed----"), 1u);
  EXPECT_GT(maxUp, 5.0f);  // 150000 over one 1/60 s step on 200 kg: 12.5 up
}

TEST_F(RaceTest, SpeedsArePerSecondOfGameTimeSoSlowMotionSlowsTheVehicle) {
  StartRace();
  Input::InjectAxis("Horizontal", 0.4f);
  Frames(1);
  // 40 % of the side speed, but the full tilt: the tilt looks only at the sign.
  EXPECT_EQ(player().moveFoward, Vec3(0, 0, PlayerController::kForwardSpeed));
  EXPECT_NEAR(player().movement.x, 0.4f * PlayerController::kSideSpeed, 1e-6);
  EXPECT_LT(AngleDegrees(player().targetAngels, EulerDegrees(0, 15, -5)), 1e-3f);
  // A real second at full speed, then one at a fifth of it.
  const auto travel = [&](float scale) {
    Time::SetTimeScale(scale);
    const Vec3 from = player().transform().position();
    Frames(60);
    return player().transform().position() - from;
  };
  const Vec3 full = travel(1.0f);
  const Vec3 slow = travel(0.2f);
  Time::SetTimeScale(1.0f);
  EXPECT_NEAR(full.z, PlayerController::kForwardSpeed, 0.05f);
  EXPECT_NEAR(full.x, 0.4f * PlayerController::kSideSpeed, 0.01f);
  EXPECT_NEAR(slow.z, 0.2f * PlayerController::kForwardSpeed, 0.05f);
  EXPECT_NEAR(slow.x, 0.2f * 0.4f * PlayerController::kSideSpeed, 0.01f);
  // The touch slide wins over the axis when it has a direction.
  player().GetComponent<TouchEvent>()->MoveDirection = -1;
  Frames(1);
  EXPECT_LT(player().movement.x, 0);
}

TEST_F(RaceTest, BeforeTheStartTheVehicleStandsButItsSteeringTilts) {
  Load();
  UntilLoaded();
  Frames(60);  // settle on the ground
  const float z = player().transform().position().z;
  Input::InjectAxis("Horizontal", -1);
  Frames(30);
  EXPECT_NEAR(player().transform().position().z, z, 0.05f);
  EXPECT_EQ(player().moveFoward, Vec3(0));
  GameObject* steer = player().YuGangRotate.Get();
  EXPECT_GT(AngleDegrees(steer->transform().rotation(), Quat(1, 0, 0, 0)), 5.0f);
}

TEST_F(RaceTest, HapticRequestsAreThrottled) {
  Load();
  UntilLoaded();
  Frames(10);  // past the throttle window that starts with the game manager
  Haptics::ClearRecorded();
  gm().HandheldVibrate(0);
  ASSERT_EQ(Haptics::Recorded().size(), 1u);
  EXPECT_EQ(Haptics::Recorded()[0].kind, HapticKind::Selection);
  const double t0 = gm().timeLastVibrateFinished();
  Frames(4);  // 0.0667 s: too soon, dropped, and the throttle does not move
  gm().HandheldVibrate(1);
  EXPECT_EQ(Haptics::Recorded().size(), 1u);
  EXPECT_EQ(gm().timeLastVibrateFinished(), t0);
  Frames(1);  // 0.0833 s
  gm().HandheldVibrate(1);
  ASSERT_EQ(Haptics::Recorded().size(), 2u);
  EXPECT_EQ(Haptics::Recorded()[1].kind, HapticKind::ImpactHeavy);
  // Vibration off: nothing reaches the motor, but the throttle still moves.
  TrovelGameManager::Vibrate = false;
  Frames(6);
  const double before = gm().timeLastVibrateFinished();
  gm().HandheldVibrate(0);
  EXPECT_EQ(Haptics::Recorded().size(), 2u);
  EXPECT_GT(gm().timeLastVibrateFinished(), before);
  TrovelGameManager::Vibrate = true;
  gm().HandheldVibrate(0);
  EXPECT_EQ(Haptics::Recorded().size(), 2u);  // too soon after the silent one
}

TEST_F(RaceTest, SwitchPlayerKeepsThePlaceAndMakesOneVehicle) {
  Load();
  UntilLoaded();
  player().transform().SetPosition({2, 3, -15});
  Ref<PlayerController> old = gm().mPlayer;
  gm().SwitchPlayer();
  EXPECT_EQ(player().transform().position(), Vec3(2, 3, -15));
  Frames(1);
  EXPECT_FALSE(old);
  EXPECT_EQ(gm().gameObject()->GetComponentsInChildren<PlayerController>().size(), 1u);
  // With no vehicle, the new one stands at the origin.
  scene->Destroy(player().gameObject());
  Frames(1);
  gm().SwitchPlayer();
  EXPECT_EQ(player().transform().position(), Vec3(0, 0, 0));
}

TEST_F(RaceTest, CropKindFollowsTheLevel) {
  Load();
  UntilLoaded();
  DataManager::SetPlayerLevel(6);
  gm().InitWorld();
  EXPECT_EQ(gm().mGameType, GameType::TypeSunflower);
  DataManager::SetPlayerLevel(2);
  gm().InitWorld();
  EXPECT_EQ(gm().mGameType, GameType::TypeFlower);
  DataManager::SetPlayerLevel(9);
  int counts[6] = {};
  for (int i = 0; i < 600; ++i) {
    gm().InitWorld();
    counts[static_cast<int>(gm().mGameType)]++;
  }
  for (int k = 0; k < 6; ++k) EXPECT_GT(counts[k], 50) << k;
  EXPECT_GT(counts[0], counts[5]);  // grass and flower come 4/20, the others 3/20
}

}  // namespace
}  // namespace swathe
