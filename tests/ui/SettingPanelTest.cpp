// The settings panel over the main menu through its real buttons, with the
// progress store in a temporary directory.
#include <gtest/gtest.h>

#include "core/PlayerVehicle.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/services/EventLog.hpp"
#include "support/ScreensFixture.hpp"

namespace swathe::test {
namespace {

using MenuTest = ScreensFixture;

// The settings lie over the menu instead of replacing it, so closing them needs no step that
// brings the menu back.
TEST_F(MenuTest, SettingsOpenOverTheMenuAndClose) {
  LoadScreens();
  UntilLoaded();
  EXPECT_FALSE(settings().gameObject()->activeSelf());
  ASSERT_TRUE(Tap("ButtonSetting"));
  EXPECT_TRUE(settings().gameObject()->activeSelf());
  EXPECT_TRUE(menu().gameObject()->activeSelf()) << "the menu stays beneath";
  ASSERT_TRUE(Tap("ButtonClose"));
  EXPECT_FALSE(settings().gameObject()->activeSelf());
  // No collection in this scene: its button is there and does nothing.
  EXPECT_TRUE(Tap("ButtonKnifes"));
  EXPECT_TRUE(menu().gameObject()->activeSelf());
}

TEST_F(MenuTest, SoundAndVibrationTogglesAreStoredAtOnce) {
  LoadScreens();
  UntilLoaded();
  ASSERT_TRUE(Tap("ButtonSetting"));
  SettingPanel& s = settings();
  EXPECT_FALSE(s.SoundLockIcon->activeSelf());
  EXPECT_TRUE(s.SoundUnLockIcon->activeSelf());

  ASSERT_TRUE(Tap("ButtonSound"));
  EXPECT_TRUE(TrovelGameManager::SoundOff);
  // The fallback of -1 is neither on nor off, so a value that was never written cannot pass for a
  // stored one.
  EXPECT_EQ(StoredInt("SoundOff", -1), 1);
  EXPECT_EQ(AudioListener::volume(), 0);
  EXPECT_TRUE(s.SoundLockIcon->activeSelf());
  EXPECT_FALSE(s.SoundUnLockIcon->activeSelf());

  ASSERT_TRUE(Tap("ButtonSound"));
  EXPECT_EQ(StoredInt("SoundOff", -1), 0);
  EXPECT_EQ(AudioListener::volume(), 1);
  EXPECT_FALSE(s.SoundLockIcon->activeSelf());

  ASSERT_TRUE(Tap("ButtonVibrate"));
  EXPECT_FALSE(TrovelGameManager::Vibrate);
  // The two keys run in opposite senses: SoundOff stores 1 when sound is off, Vibrate stores 0
  // when vibration is off. In both cases the lock icon marks the off state.
  EXPECT_EQ(StoredInt("Vibrate", -1), 0);
  EXPECT_TRUE(s.VibrateLockIcon->activeSelf());
  EXPECT_FALSE(s.VibrateUnLockIcon->activeSelf());
  ASSERT_TRUE(Tap("ButtonVibrate"));
  EXPECT_EQ(StoredInt("Vibrate", -1), 1);
  EXPECT_TRUE(s.VibrateUnLockIcon->activeSelf());
}

TEST_F(MenuTest, TheEventLogSwitchIsStoredAtOnceAndAppliedToTheLog) {
  LoadScreens();
  UntilLoaded();
  ASSERT_TRUE(Tap("ButtonSetting"));
  SettingPanel& s = settings();
  EXPECT_TRUE(s.EventLogOnIcon->activeSelf());
  EXPECT_FALSE(s.EventLogOffIcon->activeSelf());
  ASSERT_TRUE(Tap("ButtonEventLog"));
  // The key records the log being off, so 1 goes with enabled() being false. The second tap brings
  // the store, the log and the icons back together.
  EXPECT_EQ(StoredInt("EventLogOff", -1), 1);
  EXPECT_FALSE(EventLog::Main().enabled());
  EXPECT_TRUE(s.EventLogOffIcon->activeSelf());
  EXPECT_FALSE(s.EventLogOnIcon->activeSelf());
  ASSERT_TRUE(Tap("ButtonEventLog"));
  EXPECT_EQ(StoredInt("EventLogOff", -1), 0);
  EXPECT_TRUE(EventLog::Main().enabled());
  EXPECT_TRUE(s.EventLogOnIcon->activeSelf());
}

TEST_F(MenuTest, TheVehicleSwitchIsStoredAndSwapsTheVehicleInTheMenu) {
  // A stand-in wheeled car: the fixture car under another name.
  // It stands higher than the cutter, as the real car does.
  Add("UIWheeled", R"({"tag": "Player", "position": [0, 4.6, -20], "components": [
      {"type": "Rigidbody", "mass": 400},
      {"type": "BoxCollider", "size": [1.6, 0.5, 3]},
      {"type": "PlayerController", "wheelDriven": true}]})");
  // Has to be set before LoadScreens, which builds the scene with the second vehicle's name in it.
  prefabExtra = R"("wheeledPlayer": "UIWheeled",)";
  LoadScreens();
  UntilLoaded();
  // Looks the vehicle up on each call, because a swap puts another object behind mPlayer.
  auto driving = [this] { return gm().mPlayer->gameObject()->name(); };
  EXPECT_EQ(driving(), "UICar");
  ASSERT_TRUE(Tap("ButtonSetting"));
  SettingPanel& s = settings();
  EXPECT_TRUE(s.VehicleCutterIcon->activeSelf());
  EXPECT_FALSE(s.VehicleWheeledIcon->activeSelf());

  ASSERT_TRUE(Tap("ButtonVehicle"));
  EXPECT_EQ(StoredInt("PlayerVehicle", -1), 1);
  EXPECT_EQ(CurrentPlayerVehicle(), PlayerVehicle::Wheeled);
  EXPECT_TRUE(s.VehicleWheeledIcon->activeSelf());
  EXPECT_FALSE(s.VehicleCutterIcon->activeSelf());
  Frames(1);
  EXPECT_EQ(driving(), "UIWheeled") << "swapped in the menu";
  // The height of 4.6 comes from the wheeled car's own description, so the swap must not leave it
  // where the cutter stood.
  EXPECT_NEAR(gm().mPlayer->transform().position().y, 4.6f, 0.05f) << "at its own start";

  // A run's flag gives way to the player's next pick.
  SetPlayerVehicleOverride(PlayerVehicle::Wheeled);
  // The override and the store both say wheeled here. The tap must store 0 and also drop the
  // override, or the current vehicle would still read as wheeled.
  ASSERT_TRUE(Tap("ButtonVehicle"));
  EXPECT_EQ(StoredInt("PlayerVehicle", -1), 0);
  EXPECT_EQ(CurrentPlayerVehicle(), PlayerVehicle::Cutter);
  Frames(1);
  EXPECT_EQ(driving(), "UICar");

  // In a race the switch waits for the next reset.
  ASSERT_TRUE(Tap("ButtonClose"));
  gm().StartNewGame();
  // The panel is closed and its button cannot be tapped, so the handler is called directly. The
  // choice is stored at once, but the vehicle stays.
  s.ButtonVehicle();
  EXPECT_EQ(StoredInt("PlayerVehicle", -1), 1);
  EXPECT_EQ(driving(), "UICar") << "not swapped under a running race";
  gm().GameReset();
  // No frame runs after the reset, so the swap must be complete when GameReset returns.
  EXPECT_EQ(driving(), "UIWheeled");
}

// Speed moves by 0.1 and shock by 0.005 a tap. Speed goes 6.00, 6.10, 6.00, 5.90; shock goes
// 0.100, 0.105, 0.100, 0.095.
TEST_F(MenuTest, TuningButtonsStepTheValuesAndTheirLabels) {
  LoadScreens();
  UntilLoaded();
  ASSERT_TRUE(Tap("ButtonSetting"));
  const Label& speed = *settings().debugSpeedLabel;
  const Label& shock = *settings().debugShockLabel;
  EXPECT_EQ(speed.text, "6.00");
  EXPECT_EQ(shock.text, "0.100");
  // The tuning rows sit in a section that opens on demand.
  EXPECT_FALSE(settings().tuningOpen());
  // Tap fails on a hidden button, so this also shows that the closed section really takes its rows
  // out of reach.
  EXPECT_FALSE(Tap("DebugButtonAddSpeed")) << "hidden while the section is closed";
  ASSERT_TRUE(Tap("ButtonTuning"));
  EXPECT_TRUE(settings().tuningOpen());
  EXPECT_EQ(settings().tuningToggleLabel->text, "Tuning  -");
  ASSERT_TRUE(Tap("DebugButtonAddSpeed"));
  EXPECT_EQ(speed.text, "6.10");
  ASSERT_TRUE(Tap("DebugButtonReduceSpeed"));
  ASSERT_TRUE(Tap("DebugButtonReduceSpeed"));
  EXPECT_EQ(speed.text, "5.90");
  ASSERT_TRUE(Tap("DebugButtonAddShock"));
  EXPECT_EQ(shock.text, "0.105");
  ASSERT_TRUE(Tap("DebugButtonReduceShock"));
  ASSERT_TRUE(Tap("DebugButtonReduceShock"));
  EXPECT_EQ(shock.text, "0.095");
  // Twenty steps of 0.005 take off 0.1 in all: 0.095 - 0.100 = -0.005, so the value has to pass
  // through zero and keep its sign.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Tap("DebugButtonReduceShock"));
  EXPECT_EQ(shock.text, "-0.005") << "no bounds on the tuning values";
}

// Halves round away from zero: 0.125 gives .13 and 2.5 gives 3, where rounding to even would give
// .12 and 2. Without the leading zero, 0.5 is .50 and -0.5 is -.50. A negative value that rounds
// to nothing, such as -1e-9, loses its minus sign.
TEST(SettingFormat, CustomDecimalPatterns) {
  struct Case {
    double value;
    int decimals;
    bool leadingZero;
    const char* text;
  };
  const Case cases[] = {
      {6, 2, false, "6.00"},      {0.5, 2, false, ".50"},       {6.1f, 2, false, "6.10"},
      {0.125, 2, false, ".13"},   {-0.5, 2, false, "-.50"},     {0.1f, 3, true, "0.100"},
      {0.0005, 3, true, "0.001"}, {-0.0005, 3, true, "-0.001"}, {-1e-9, 3, true, "0.000"},
      {2.5, 0, true, "3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SettingPanel::FormatDecimals(c.value, c.decimals, c.leadingZero), c.text) << c.value;
}

}  // namespace
}  // namespace swathe::test
