/*
 * Drives the vehicle over a line flagged as the level's finish, which wins the race, and over an
 * unflagged one, which counts a check and zeroes the cut counter while the race runs on.
 */
#include "support/RaceTest.hpp"
#include "track/WorldPlaneFinishLine.hpp"

namespace swathe {
namespace {

TEST_F(RaceTest, FinishLineWinsOnceAndTheEndFollows) {
  extra = R"(, {"name": "Finish", "position": [0, 0, -10], "template": "Line"})";
  StartRace();
  scene->Find("Finish")->GetComponent<WorldPlaneFinishLine>()->isLevelFinish = true;
  RunUntilOver(3);
  EXPECT_EQ(gm().mGameState, E_GameState::OverGame);
  EXPECT_EQ(gm().lastResult(), -1);  // GameOver comes 0.8 s later
  // 47 frames are 0.78 s and two more make 0.82 s, so the result has to arrive between the two
  // checks.
  Frames(47);
  EXPECT_EQ(gm().lastResult(), -1);
  Frames(2);
  EXPECT_EQ(gm().lastResult(), 1);
  gm().GameReset();
  EXPECT_EQ(gm().mGameState, E_GameState::ReadyGame);
  EXPECT_EQ(gm().lastResult(), -1);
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

}  // namespace
}  // namespace swathe
