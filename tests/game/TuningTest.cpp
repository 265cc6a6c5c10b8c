// The settings' tuning buttons do what their labels say, from the next race:
// the cutter's running speed and the gap between vibrations.
#include <gtest/gtest.h>

#include "app/App.hpp"
#include "core/GameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UiSystem.hpp"
#include "support/TempDir.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {
namespace {

// Boots a real headless game for each test on its own temporary data directory. The tuning values
// are static members of GameManager, so they outlive any one game: both SetUp and TearDown put
// them back, or a tuned value would leak into the next test in the process.
class Tuning : public ::testing::Test {
 protected:
  void SetUp() override {
    Audio::PreferSilentDevice();
    GameManager::debugCutterSpeed = 6;
    GameManager::debugShockSpeed = 0.1f;
    GameManager::debugTuned = false;
    Options o;
    o.mode = RunMode::Headless;
    o.dataDir = dir.path();
    o.assetsDir = SWATHE_TEST_ASSETS;
    std::string error;
    game = Game::Boot(o, error);
    ASSERT_TRUE(game) << error;
    // Loading is spread over frames, so the game is stepped until it reports loaded, for at most
    // 600 frames (ten seconds of game time). The assertion after the loop tells a timeout from
    // success.
    for (int i = 0; i < 600 && !(GameManager::Instance && GameManager::Instance->isLoaded); ++i)
      Frames(1);
    ASSERT_TRUE(GameManager::Instance.Get() && GameManager::Instance->isLoaded);
  }
  void TearDown() override {
    game.reset();
    Store::SetMain(nullptr);
    GameManager::debugCutterSpeed = 6;
    GameManager::debugShockSpeed = 0.1f;
    GameManager::debugTuned = false;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) game->Frame(1.0 / 60);
  }
  bool Tap(const char* handler) { return Ui::TapButton(game->scene(), handler); }
  GameManager& gm() { return *GameManager::Instance; }
  // Metres along the track in the race's first half second.
  float RunDistance() {
    EXPECT_TRUE(Tap("ButtonStartGame"));
    Frames(5);
    // Sampling starts five frames after the tap, and 30 frames of 1/60 s make the half second.
    const float from = gm().mPlayer->transform().position().z;
    Frames(30);
    return gm().mPlayer->transform().position().z - from;
  }
  void EndAndReturnToMenu() {
    // Ends the race directly, without driving to a fence or the finish. The frames after it let
    // the end panel's button become usable.
    gm().GamePreOver(false);
    Frames(60);
    ASSERT_TRUE(Tap("ButtonReStart"));
    Frames(30);
  }

  test::TempDir dir;
  std::unique_ptr<Game> game;
};

TEST_F(Tuning, TheButtonsApplyFromTheNextRace) {
  const float launchGap = gm().minTimeToAllowNewVibrate();
  const float plain = RunDistance();
  EXPECT_GT(plain, 5);
  EXPECT_EQ(gm().minTimeToAllowNewVibrate(), launchGap) << "untouched, the launch gap stays";
  EndAndReturnToMenu();

  ASSERT_TRUE(Tap("ButtonSetting"));
  ASSERT_TRUE(Tap("ButtonTuning"));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(Tap("DebugButtonAddSpeed"));  // 6.00 -> 7.00
  ASSERT_TRUE(Tap("DebugButtonAddShock"));                               // 0.100 -> 0.105
  ASSERT_TRUE(Tap("ButtonClose"));
  EXPECT_EQ(gm().mPlayer->mRunSpeed, 6) << "nothing changes before the next race";

  const float tuned = RunDistance();
  EXPECT_NEAR(gm().mPlayer->mRunSpeed, 7.0f, 1e-4f);
  EXPECT_NEAR(gm().minTimeToAllowNewVibrate(), 0.105f, 1e-5f);
  // A ratio is compared because run speed is not in metres per second: at 6 the cutter covers over
  // 5 m in half a second. The band around 7/6 is about 1.117 to 1.217, so an untuned ratio of 1
  // fails.
  EXPECT_NEAR(tuned / plain, 7.0f / 6.0f, 0.05f) << "the cutter runs at the tuned speed";
}

}  // namespace
}  // namespace swathe
