// The main menu through its real buttons, with the progress store in a
// temporary directory.
#include <gtest/gtest.h>

#include "support/ScreensFixture.hpp"
#include "ui/UILevelCheckTag.hpp"

namespace swathe::test {
namespace {

using MenuTest = ScreensFixture;

// Tap tells whether a button could be tapped, not whether it did anything. The first tap therefore
// succeeds while the state stays at ReadyGame, and the same tap after loading starts the race.
TEST_F(MenuTest, StartDoesNothingUntilTheFirstResetThenStartsTheRace) {
  LoadScreens();
  Frames(1);
  ASSERT_FALSE(gm().isLoaded);
  ASSERT_TRUE(Tap("ButtonStartGame")) << "the menu's start button is there from the launch";
  EXPECT_EQ(gm().mGameState, E_GameState::ReadyGame);
  EXPECT_TRUE(menu().gameObject()->activeSelf());

  UntilLoaded();
  ASSERT_TRUE(Tap("ButtonStartGame"));
  EXPECT_EQ(gm().mGameState, E_GameState::RunGame);
  EXPECT_FALSE(menu().gameObject()->activeSelf());
  EXPECT_TRUE(hud().gameObject()->activeSelf());
  EXPECT_FALSE(Tap("ButtonStartGame")) << "a hidden menu has no start button to tap";
}

TEST_F(MenuTest, ShowsLevelTotalScoreAndTheHeldCheckPoints) {
  // The progress goes into the store before the screens load, so the menu has to pick it up from
  // there without any later signal.
  Store::Main().SetInt("PlayerLevel", 21);  // four check points
  Store::Main().SetInt("PlayerCheckPoint", 2);
  Store::Main().SetInt("PlayerScore", 12345);
  LoadScreens();
  UntilLoaded();
  EXPECT_EQ(menu().curLevelLabel->text, "21");
  EXPECT_EQ(menu().nextLevelLabel->text, "22");
  EXPECT_EQ(menu().scoreLabel->text, DataManager::GetPriceFormat(12345));
  const auto& tags = menu().levelCheckTags;
  ASSERT_EQ(tags.size(), 4u);
  // Level 21 lays out all four marks, and the two held check points pass them from the left: 0 and
  // 1 are passed, 2 and 3 are not.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(tags[static_cast<size_t>(i)]->gameObject()->activeSelf());
    EXPECT_EQ(tags[static_cast<size_t>(i)]->passed(), i < 2) << "mark " << i;
  }
}

}  // namespace
}  // namespace swathe::test
