// The HUD and the check-mark strip, driven through the game manager's counters
// and the menu's real start button.
#include <gtest/gtest.h>

#include "platform/audio/Audio.hpp"
#include "platform/ui/Tween.hpp"
#include "support/ScreensFixture.hpp"
#include "ui/LevelCheckStrip.hpp"
#include "ui/UILevelCheckTag.hpp"

namespace swathe::test {
namespace {

// Drives the HUD from the outside. A test stores a level, loads the screens and enters a race with
// the real start button, then pushes cut, score and check counts into the game manager and reads
// the labels, bar, marks and tweens back from the HUD. The level has to be stored before the race
// starts, because the strip and the level labels are expected to match it. The once-per-section
// signal is observed through the sound log rather than a callback.
class HudTest : public ScreensFixture {
 protected:
  // The ASSERT macros leave a function with a plain return, so this helper has to stay void.
  void StartRace(int level) {
    Store::Main().SetInt("PlayerLevel", level);
    LoadScreens();
    UntilLoaded();
    ASSERT_TRUE(Tap("ButtonStartGame"));
    ASSERT_EQ(gm().mGameState, E_GameState::RunGame);
    ASSERT_TRUE(hud().gameObject()->activeSelf());
  }
  const Label& Percent() { return *hud().checkPointProgressLabel; }
  float Bar() { return hud().checkPointProgress->value(); }
  // Plays are counted over the whole test, so a second section is expected to bring the count to
  // 2, not back to 1.
  size_t LevelChecks() { return Audio::PlayCount("levelCheck"); }
};

// The marks share a strip 400 wide that begins at -200, in whole units. Three marks get 400 / 3 =
// 133 each, so they start at -200, -67 and 66, and one unit stays free at the right end.
struct StripCase {
  int level;
  int marks;
  int width;
  std::vector<int> xs;
};

TEST_F(HudTest, StripHasOneMarkPerCheckPointSideBySideFromTheLeft) {
  const StripCase cases[] = {
      {1, 1, 400, {-200}},
      {4, 2, 200, {-200, 0}},
      {11, 3, 133, {-200, -67, 66}},
      {21, 4, 100, {-200, -100, 0, 100}},
  };
  StartRace(1);
  for (const StripCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    // Back to the menu and into a new race at this level, as the restart does.
    Store::Main().SetInt("PlayerLevel", c.level);
    gm().GameReset();
    Frames(1);
    ASSERT_TRUE(Tap("ButtonStartGame"));
    const auto& tags = hud().levelCheckTags;
    // The strip keeps four tag objects at every level. Those beyond the level's marks are switched
    // off, not removed, so their width and position are not checked.
    ASSERT_EQ(tags.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      const UILevelCheckTag& tag = *tags[static_cast<size_t>(i)];
      EXPECT_EQ(tag.gameObject()->activeSelf(), i < c.marks) << "mark " << i;
      if (i >= c.marks) continue;
      EXPECT_EQ(tag.spriteBg->width(), static_cast<float>(c.width));
      EXPECT_EQ(tag.spriteFg->width(), static_cast<float>(c.width));
      EXPECT_EQ(tag.transform().localPosition().x,
                static_cast<float>(c.xs[static_cast<size_t>(i)]));
      EXPECT_FALSE(tag.passed());
    }
    EXPECT_EQ(hud().curLevelLabel->text, "Level " + std::to_string(c.level));
    EXPECT_EQ(hud().nextLevelLabel->text, std::to_string(c.level + 1));
  }
}

// The race at level 1 first puts one mark on show, so the layout for level 60 has something to
// hide and returning 0 alone would not be enough.
TEST_F(HudTest, ALevelWithNoCheckPointsLeavesTheStripEmpty) {
  StartRace(1);
  const int shown = LevelCheckStrip::Layout(hud().levelCheckTags, 60, 400, -200);
  EXPECT_EQ(shown, 0);
  for (const auto& tag : hud().levelCheckTags) EXPECT_FALSE(tag->gameObject()->activeSelf());
}

// 3 of 600 is exactly 0.5 percent and must give 1, where rounding halves to even would give 0. 597
// of 600 is 99.5, so the text can read 100% before the target is reached.
TEST(PercentText, WholePercentHalvesAwayFromZero) {
  struct Case {
    float value;
    int target;
    const char* text;
  };
  const Case cases[] = {{0, 600, "0%"},     {1, 600, "0%"},     {3, 600, "1%"},
                        {9, 600, "2%"},     {300, 600, "50%"},  {594, 600, "99%"},
                        {597, 600, "100%"}, {600, 600, "100%"}, {1, 3, "33%"}};
  for (const Case& c : cases)
    EXPECT_EQ(GamePanel::PercentText(c.value, c.target), c.text) << c.value << "/" << c.target;
}

TEST_F(HudTest, ReachingTheCutTargetSignalsOncePerSection) {
  StartRace(1);  // cut target 600
  EXPECT_EQ(Percent().text, "0%");
  EXPECT_EQ(Bar(), 0);
  gm().SetCutGrassCount(300);
  EXPECT_EQ(Percent().text, "50%");
  EXPECT_FLOAT_EQ(Bar(), 0.5f);
  EXPECT_EQ(LevelChecks(), 0u);

  TweenScale* pop = hud().levelProgressAnchor->GetComponent<TweenScale>();
  ASSERT_TRUE(pop);
  EXPECT_FALSE(pop->enabled()) << "the pop waits for the target";
  gm().SetCutGrassCount(600);
  EXPECT_EQ(Percent().text, "100%");
  EXPECT_EQ(LevelChecks(), 1u);
  EXPECT_TRUE(pop->enabled());
  EXPECT_TRUE(hud().isWinCheck);

  gm().SetCutGrassCount(601);
  EXPECT_EQ(Percent().text, "100%") << "above the target the label keeps its text";
  // 601 / 600 would be about 1.0017, outside the float tolerance, so this holds only if the bar is
  // capped at full.
  EXPECT_FLOAT_EQ(Bar(), 1.0f);
  EXPECT_EQ(LevelChecks(), 1u) << "no second signal in the same section";

  // A finish line: the signal is re-armed and the counter starts again.
  hud().SetCheckPoint(false);
  // Re-arming comes first, then the zero count. After both, the pop is off and its scale is back
  // at exactly 1, so the next 600 can play the sound and the pop afresh.
  gm().SetCutGrassCount(0);
  EXPECT_FALSE(pop->enabled());
  EXPECT_EQ(hud().levelProgressAnchor->transform().localScale(), Vec3(1));
  EXPECT_EQ(Percent().text, "0%");
  EXPECT_EQ(Bar(), 0);
  gm().SetCutGrassCount(600);
  EXPECT_EQ(LevelChecks(), 2u);
}

// The bar says what it measures, and says so when it is full.
TEST_F(HudTest, TheCaptionNamesTheTargetAndSaysWhenItIsReached) {
  StartRace(1);  // cut target 600
  ASSERT_TRUE(hud().targetCaption);
  const Label& caption = *hud().targetCaption;
  EXPECT_EQ(caption.text, "Cut 600 crops");
  // 599 of 600 already rounds to 100%, so the caption must follow the count itself and not the
  // percent text.
  gm().SetCutGrassCount(599);
  EXPECT_EQ(caption.text, "Cut 600 crops");
  gm().SetCutGrassCount(600);
  EXPECT_EQ(caption.text, "Target reached!");
  gm().SetCutGrassCount(900);
  EXPECT_EQ(caption.text, "Target reached!");
  hud().SetCheckPoint(false);  // a finish line: the next section counts again
  gm().SetCutGrassCount(0);
  EXPECT_EQ(caption.text, "Cut 600 crops");
}

TEST_F(HudTest, ScorePopsOnEveryPointButNotAtZero) {
  StartRace(1);
  Label& score = *hud().scoreLabel;
  TweenScale* pop = score.GetComponent<TweenScale>();
  ASSERT_TRUE(pop);
  Frames(30);  // let the pop of the race start finish
  EXPECT_EQ(score.text, "0");
  EXPECT_FALSE(pop->enabled());
  gm().SetLevelScore(1);
  EXPECT_EQ(score.text, "1");
  EXPECT_TRUE(pop->enabled());
  // No frame has run since the score changed, so the scale is still the tween's first value.
  EXPECT_EQ(score.transform().localScale(), pop->from) << "rewound to its start";
  Frames(30);
  EXPECT_FALSE(pop->enabled());
  // The tween has finished and switched itself off by now; a new point must be able to start it
  // again.
  gm().SetLevelScore(2);
  EXPECT_TRUE(pop->enabled());
}

TEST_F(HudTest, CheckCountPassesMarksOnceEach) {
  StartRace(21);  // four marks
  const auto& tags = hud().levelCheckTags;
  gm().SetLevelCheckNum(2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tags[static_cast<size_t>(i)]->passed(), i < 2) << i;
  // The number is a total, not an increment: sending 2 again must leave two marks passed, not
  // four.
  gm().SetLevelCheckNum(2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tags[static_cast<size_t>(i)]->passed(), i < 2) << i;
  gm().SetLevelCheckNum(9);  // more than there are marks: all pass, nothing breaks
  for (const auto& tag : tags) EXPECT_TRUE(tag->passed());

  tags[0]->HideCheckPoint();
  EXPECT_FALSE(tags[0]->passed());
  tags[0]->HideCheckPoint();
  EXPECT_FALSE(tags[0]->passed());
}

TEST_F(HudTest, EndOfRaceHidesTheHud) {
  StartRace(1);
  gm().GamePreOver(false);
  Frames(60);  // past the 0.8 s delay
  EXPECT_FALSE(hud().gameObject()->activeSelf());
  // A lost race reads back as 0, while a race left without a result is expected to read -1.
  EXPECT_EQ(gm().lastResult(), 0);
}

}  // namespace
}  // namespace swathe::test
