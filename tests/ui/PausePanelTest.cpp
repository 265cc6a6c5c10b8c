// The pause menu on the game's real screens: it holds the race while it is up,
// counts 3-2-1 before the race goes on, restarts or leaves the race, and opens
// the settings over itself.
#include "core/DataManager.hpp"
#include "support/ScreensFixture.hpp"
#include "ui/EndPanel.hpp"
#include "ui/PausePanel.hpp"

namespace swathe::test {
namespace {

// Checks what the pause menu stops, keeps and releases, by tapping its buttons and comparing the
// scene's hold, its clock and the game state before and after. Each test starts on a loaded menu,
// and most enter a race first, since the panel offers less and resumes differently outside one.
// Frames still advance while the scene is held, which is how the count and the settings' tweens
// can play over a frozen race.
class PausePanelTest : public ScreensFixture {
 protected:
  void SetUp() override {
    ScreensFixture::SetUp();
    LoadScreens();
    UntilLoaded();
    Frames(60);  // the loading cover is gone
  }
  PausePanel& pause() { return *PausePanel::Instance; }
  Label* Count() { return scene->Find("UI/PausePanel/Count")->GetComponent<Label>(); }
  // Asks for the whole chain of parents, so an active row inside a hidden window counts as not
  // shown. A path that finds nothing also reads as not shown.
  bool Shown(const char* path) {
    GameObject* g = scene->Find(path);
    return g && g->activeInHierarchy();
  }
  void StartRace() {
    ASSERT_TRUE(Tap("ButtonStartGame"));
    Frames(90);
    ASSERT_EQ(gm().mGameState, E_GameState::RunGame);
  }
};

TEST_F(PausePanelTest, TheHudButtonHoldsTheRaceUntilTheCountEnds) {
  StartRace();
  ASSERT_TRUE(Tap("ButtonPause"));
  EXPECT_TRUE(scene->held());
  EXPECT_TRUE(Shown("UI/PausePanel/Window/Box/RaceRows/Restart"));
  // Clock, position and cut count are noted right after the pause; 120 held frames later they must
  // be exactly equal, without a tolerance.
  const double time = scene->clock().time;
  const Vec3 car = player().transform().position();
  const int cuts = gm().mCutGrassCount();
  Frames(120);
  EXPECT_EQ(scene->clock().time, time);
  EXPECT_EQ(player().transform().position(), car);
  EXPECT_EQ(gm().mCutGrassCount(), cuts);
  EXPECT_EQ(gm().mGameState, E_GameState::RunGame);

  ASSERT_TRUE(Tap("ButtonResume"));
  EXPECT_FALSE(Shown("UI/PausePanel/Window"));
  // 3, 2, 1 on screen while the race still waits, countStep real seconds each.
  const int perStep = static_cast<int>(pause().countStep * 60 + 0.5f);
  std::vector<std::string> seen;
  // Stops two frames short of the full count, and the three frames after the loop pass its end.
  // With a step of 1 second that is 178 frames still held, then released by frame 181.
  for (int i = 0; i < 3 * perStep - 2; ++i) {
    Frames(1);
    ASSERT_TRUE(scene->held()) << "frame " << i;
    ASSERT_TRUE(Count()->gameObject()->activeInHierarchy());
    // Only a change of text is recorded, so the list shows the order of the numbers however long
    // each one stays.
    if (seen.empty() || seen.back() != Count()->text) seen.push_back(Count()->text);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"3", "2", "1"}));
  Frames(3);
  EXPECT_FALSE(scene->held());
  EXPECT_FALSE(pause().isOpen());
  Frames(30);
  EXPECT_GT(scene->clock().time, time);
  EXPECT_GT(player().transform().position().z, car.z + 5);
}

TEST_F(PausePanelTest, MenuLeavesTheRaceWithoutAResult) {
  StartRace();
  // Noted during the race so that leaving it can be shown to store neither a win nor a loss; the
  // last result must also still be -1.
  const int level = DataManager::PlayerLevel(), checks = DataManager::PlayerCheckPoint();
  ASSERT_TRUE(Tap("ButtonPause"));
  ASSERT_TRUE(Tap("ButtonPauseMenu"));
  Frames(60);
  EXPECT_FALSE(scene->held());
  EXPECT_EQ(gm().mGameState, E_GameState::ReadyGame);
  EXPECT_TRUE(menu().gameObject()->activeSelf());
  EXPECT_FALSE(hud().gameObject()->activeSelf());
  EXPECT_FALSE(gm().endPanel && gm().endPanel->gameObject()->activeSelf());
  EXPECT_EQ(DataManager::PlayerLevel(), level);
  EXPECT_EQ(DataManager::PlayerCheckPoint(), checks);
  EXPECT_EQ(gm().lastResult(), -1);
}

TEST_F(PausePanelTest, RestartRunsAFreshRace) {
  StartRace();
  Frames(60);
  const float before = player().transform().position().z;
  // Makes sure the old race got somewhere, otherwise the comparison with the fresh start would
  // mean nothing.
  ASSERT_GT(gm().mLevelScore() + before, 0);
  ASSERT_TRUE(Tap("ButtonPause"));
  ASSERT_TRUE(Tap("ButtonPauseRestart"));
  Frames(10);
  EXPECT_EQ(gm().mGameState, E_GameState::RunGame);
  EXPECT_TRUE(hud().gameObject()->activeSelf());
  EXPECT_FALSE(menu().gameObject()->activeSelf());
  EXPECT_LT(player().transform().position().z, before) << "back at the start";
  // Ten frames of the new race have already run, so the score is only bounded, not expected to be
  // zero.
  EXPECT_LT(gm().mLevelScore(), 50);
}

TEST_F(PausePanelTest, SettingsOpenOverThePauseAndComeBackToIt) {
  StartRace();
  ASSERT_TRUE(Tap("ButtonPause"));
  ASSERT_TRUE(Tap("ButtonPauseSettings"));
  Frames(30);  // the settings' entry tweens play while the race is held
  EXPECT_TRUE(scene->held());
  EXPECT_TRUE(settings().gameObject()->activeSelf());
  // The window gives way to the settings but the hold stays, and closing the settings must bring
  // back the window, not the race.
  EXPECT_FALSE(Shown("UI/PausePanel/Window"));
  ASSERT_TRUE(Tap("ButtonSound"));  // the settings' own buttons work here
  EXPECT_TRUE(TrovelGameManager::SoundOff);
  ASSERT_TRUE(Tap("ButtonClose"));
  Frames(2);
  EXPECT_TRUE(Shown("UI/PausePanel/Window"));
  EXPECT_TRUE(scene->held());
}

TEST_F(PausePanelTest, OutsideARaceThereIsNothingToRestartAndResumeIsAtOnce) {
  pause().Open();
  EXPECT_TRUE(scene->held());
  EXPECT_FALSE(Shown("UI/PausePanel/Window/Box/RaceRows"));
  EXPECT_TRUE(Shown("UI/PausePanel/Window/Box/Settings"));
  ASSERT_TRUE(Tap("ButtonResume"));
  // No frame runs between the tap and this check, so outside a race the hold must end inside the
  // button's handler, without the 3-2-1 count.
  EXPECT_FALSE(scene->held());
  EXPECT_FALSE(pause().isOpen());
  // A second resume, or restart and menu with the panel shut, change nothing.
  pause().ButtonResume();
  pause().ButtonPauseRestart();
  EXPECT_EQ(gm().mGameState, E_GameState::ReadyGame);
  EXPECT_FALSE(scene->held());
}

}  // namespace
}  // namespace swathe::test
