#include "core/DataManager.hpp"
#include "core/GameManager.hpp"
#include "core/TrovelGameManager.hpp"
#include "platform/services/Haptics.hpp"
#include "support/RaceTest.hpp"
#include "support/ScreensFixture.hpp"
#include "track/WorldPlaneFinishLine.hpp"
#include "ui/EndPanel.hpp"

namespace swathe {
namespace {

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

using CoverTest = test::ScreensFixture;

// The loading cover is looked up once and kept; when it is gone the next one
// in the scene is found, and with none there is none.
TEST_F(CoverTest, TheLoadingCoverIsKeptUntilItGoes) {
  LoadScreens();
  UntilLoaded();
  BlackFade* first = gm().FindFader();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, fader());
  EXPECT_EQ(gm().FindFader(), first);
  scene->Destroy(first->gameObject());
  Frames(1);
  EXPECT_EQ(gm().FindFader(), nullptr);
  const TemplateDef* cover = lib.Find("BlackFade");
  ASSERT_NE(cover, nullptr);
  GameObject* second = scene->Instantiate(*cover);
  ASSERT_EQ(second->name(), "BlackFade");
  EXPECT_EQ(gm().FindFader(), second->GetComponent<BlackFade>());
  // Out of use (inactive) it is not the cover any more, as a look by name finds none.
  second->SetActive(false);
  EXPECT_EQ(gm().FindFader(), nullptr);
}

}  // namespace
}  // namespace swathe
