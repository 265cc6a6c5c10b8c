// The whole game's running sounds: music in the menu and the race, an engine
// whose pitch follows the vehicle, a cutting swish that follows the cut rate,
// a crash, clicks on buttons, and all of it under the sound switch.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/App.hpp"
#include "core/GameManager.hpp"
#include "core/RaceAudio.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UiSystem.hpp"
#include "support/TempDir.hpp"
#include "vehicles/EngineController.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {
namespace {

// Boots the headless game on an empty temporary data directory and judges its sound from loop
// voice state and the play log, not from real output. SetUp steps frames until the game has
// loaded, then finds the RaceAudio whose voice ids the tests pass to Voice. From there a test taps
// a button or steps Frames, and reads pitch, volume and play counts afterwards. WheeledRaceSound
// picks the other vehicle before the same boot, while the last test calls RaceAudio's static
// functions with no game at all.
class RaceSound : public ::testing::Test {
 protected:
  void SetUp() override {
    Audio::PreferSilentDevice();
    Options o;
    o.mode = RunMode::Headless;
    o.dataDir = dir.path();
    o.assetsDir = SWATHE_TEST_ASSETS;
    if (wheeled) o.vehicle = PlayerVehicle::Wheeled;
    std::string error;
    game = Game::Boot(o, error);
    ASSERT_TRUE(game) << error;
    // Waits at most 600 frames, ten seconds of game time. Instance is tested first because the
    // manager may not exist yet in the early frames; the assertion below tells a finished load
    // from a timeout.
    for (int i = 0; i < 600 && !(GameManager::Instance && GameManager::Instance->isLoaded); ++i)
      Frames(1);
    ASSERT_TRUE(GameManager::Instance.Get() && GameManager::Instance->isLoaded);
    for (GameObject* root : game->scene().Roots())
      if (!sounds) sounds = root->GetComponentInChildren<RaceAudio>();
    ASSERT_TRUE(sounds) << "the launch scene carries the running sounds";
  }
  void TearDown() override {
    // The game goes first, while the main store is still set, and only then is the store detached.
    game.reset();
    Store::SetMain(nullptr);
    // The override is not part of the fixture, so it is cleared here or the wheeled car could
    // carry over into the next test.
    SetPlayerVehicleOverride(std::nullopt);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) game->Frame(1.0 / 60);
  }
  LoopVoiceState Voice(int id) { return Audio::Loop(id); }

  test::TempDir dir;
  std::unique_ptr<Game> game;
  // Not owned: it points into the game's scene and dangles once TearDown resets the game.
  RaceAudio* sounds = nullptr;
  bool wheeled = false;  // boot with the wheeled car
};

class WheeledRaceSound : public RaceSound {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, which reads the flag once while filling the boot options.
    wheeled = true;
    RaceSound::SetUp();
  }
};

TEST_F(WheeledRaceSound, TheEnginePitchFollowsTheRevsThroughTheGears) {
  ASSERT_TRUE(Ui::TapButton(game->scene(), "ButtonStartGame"));
  const EngineController* car = GameManager::Instance->mPlayer->GetComponent<EngineController>();
  ASSERT_TRUE(car) << "the player drives the wheeled car";
  float worst = 0;  // the pitch's largest distance from the revs' pitch, once under way
  int lastGear = 0, shifts = 0;
  float last = 0;
  for (int i = 0; i < 60 * 4; ++i) {
    Frames(1);
    last = Voice(sounds->engineVoice()).pitch;
    // The first second is left out, so the worst gap is taken over frames 60 to 239.
    if (i >= 60) worst = std::max(worst, std::abs(last - RaceAudio::RevsPitch(car->Revs())));
    // Counts upward changes only: gears 0, 1, 1, 2 add two, and a drop adds nothing.
    shifts += car->m_GearNum > lastGear;
    lastGear = car->m_GearNum;
  }
  EXPECT_GE(shifts, 2) << "it runs up through the gears";
  EXPECT_LT(worst, 0.2f) << "the pitch keeps up with the revs through the shifts";
  // At a steady 20 units a second the revs, not the speed, set the note.
  EXPECT_GT(std::abs(RaceAudio::RevsPitch(car->Revs()) - RaceAudio::EnginePitch(20)), 0.15f);
  // No frame has run since `last` was read, so pitch and revs belong to the same moment.
  EXPECT_NEAR(last, RaceAudio::RevsPitch(car->Revs()), 0.1f);
}

TEST_F(RaceSound, TheLoopsFollowTheRaceAndTheSwitch) {
  Frames(30);
  ASSERT_TRUE(Voice(sounds->musicVoice()).playing);
  ASSERT_TRUE(Voice(sounds->engineVoice()).playing);
  ASSERT_TRUE(Voice(sounds->cutVoice()).playing);
  EXPECT_GT(Voice(sounds->musicVoice()).volume, 0) << "music in the menu";
  const float idle = Voice(sounds->engineVoice()).pitch;
  EXPECT_EQ(Voice(sounds->cutVoice()).volume, 0) << "nothing is cut in the menu";

  // Emptied once, before the tap, so the click, cut and crash counts below all run from the start
  // of this race.
  Audio::ClearPlayLog();
  ASSERT_TRUE(Ui::TapButton(game->scene(), "ButtonStartGame"));
  EXPECT_EQ(Audio::PlayCount("buttonClick"), 1u) << "a button clicks";
  Frames(90);
  ASSERT_EQ(GameManager::Instance->mGameState, E_GameState::RunGame);
  EXPECT_GT(Voice(sounds->engineVoice()).pitch, idle + 0.3f) << "the engine climbs with speed";
  EXPECT_GT(sounds->cutRate(), 10) << "crops a second";
  const float swish = Voice(sounds->cutVoice()).volume;
  EXPECT_GT(swish, 0) << "cutting is heard";
  EXPECT_GT(Voice(sounds->musicVoice()).volume, 0) << "music in the race";
  EXPECT_EQ(Audio::PlayCount("cut"), 0u) << "a swish that runs on, not a clip per crop";

  // No steering: the vehicle meets its first hazard; the engine dies with a crash.
  for (int i = 0; i < 60 * 20 && GameManager::Instance->mGameState == E_GameState::RunGame; ++i)
    Frames(1);
  ASSERT_EQ(GameManager::Instance->mGameState, E_GameState::OverGame);
  Frames(30);
  EXPECT_EQ(Audio::PlayCount("crash"), 1u);
  EXPECT_EQ(Voice(sounds->engineVoice()).volume, 0);
  // With the 30 frames above, this makes 90 since the race ended; a swish of 0.5 would have to be
  // under 0.1 by now.
  Frames(60);
  EXPECT_LT(Voice(sounds->cutVoice()).volume, swish * 0.2f) << "the swish dies away";

  // The sound switch silences the loops too: they go through the global volume.
  ASSERT_TRUE(Ui::TapButton(game->scene(), "ButtonReStart"));
  Frames(60);
  ASSERT_TRUE(Ui::TapButton(game->scene(), "ButtonSetting"));
  ASSERT_TRUE(Ui::TapButton(game->scene(), "ButtonSound"));
  // Read from the listener's global volume, not from each voice; the second tap must bring it back
  // to exactly 1.
  EXPECT_EQ(AudioListener::volume(), 0);
  ASSERT_TRUE(Ui::TapButton(game->scene(), "ButtonSound"));
  EXPECT_EQ(AudioListener::volume(), 1);
}

TEST(RaceAudioRules, PitchAndLoudnessGrowWithinBounds) {
  EXPECT_NEAR(RaceAudio::RevsPitch(0), 0.7f, 1e-4f) << "the car idles like the cutter";
  EXPECT_GT(RaceAudio::RevsPitch(0.8f), RaceAudio::RevsPitch(0.4f));
  // Revs above 1 are held at 1, so 3 gives the same pitch.
  EXPECT_EQ(RaceAudio::RevsPitch(3), RaceAudio::RevsPitch(1));
  EXPECT_NEAR(RaceAudio::EnginePitch(0), 0.7f, 1e-4f);
  EXPECT_GT(RaceAudio::EnginePitch(20), RaceAudio::EnginePitch(10));
  EXPECT_EQ(RaceAudio::EnginePitch(-20), RaceAudio::EnginePitch(20)) << "backwards sings the same";
  EXPECT_LE(RaceAudio::EnginePitch(1e6f), 2.2f);
  EXPECT_EQ(RaceAudio::CutLoudness(0), 0);
  EXPECT_GT(RaceAudio::CutLoudness(60), RaceAudio::CutLoudness(10));
  EXPECT_EQ(RaceAudio::CutLoudness(1e6f), 1);
}

}  // namespace
}  // namespace swathe
