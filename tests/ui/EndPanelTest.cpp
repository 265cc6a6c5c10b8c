// The end panel's level rules and timeline, through the real game: the result
// goes in through the game manager, the progress is read back from the store.
#include <gtest/gtest.h>

#include <vector>

#include "platform/render/ParticleSystem.hpp"
#include "platform/ui/Tween.hpp"
#include "support/GameScreensFixture.hpp"
#include "ui/BlackFade.hpp"
#include "ui/EndPanel.hpp"
#include "ui/MenuPanel.hpp"
#include "ui/UILevelCheckTag.hpp"

namespace swathe::test {
namespace {

class EndPanelTest : public ScreensTest {
 protected:
  EndPanel& end() { return *gm().endPanel.Get(); }
  void Progress(int level, int checkPoint, int score) {
    DataManager::SetPlayerLevel(level);
    DataManager::SetPlayerCheckPoint(checkPoint);
    DataManager::SetPlayerScore(score);
  }
  // The race ends with `score`; returns the game time of the showing.
  double EndRace(bool won, int score) {
    gm().SetLevelScore(score);
    gm().GameOver(won);
    return now();
  }
  // Which of the strip's marks are laid out (active) and which show passed.
  std::vector<int> Marks() {
    std::vector<int> m;
    for (const auto& ref : end().levelCheckTags) {
      UILevelCheckTag* t = ref.Get();
      if (!t || !t->gameObject()->activeSelf()) continue;
      m.push_back(t->passed() ? 1 : 0);
    }
    return m;
  }
  std::string Text(const Ref<Label>& l) { return l.Get() ? l->text : "<none>"; }
  bool PopPlaying() {
    Label* l = end().levelSucessLabel.Get();
    auto* pop = l ? l->gameObject()->GetComponent<TweenScale>() : nullptr;
    return pop && pop->enabled();
  }
};

struct Case {
  const char* name;
  bool won;
  int level, checkPoint;
  int levelAfter, checkPointAfter, scoreAfter;  // stored at once
  std::vector<int> marksAtOnce, marksAt08;
  bool pops;  // the level label pops at 1.1 s
};

TEST_F(EndPanelTest, TimelinesAgainstTheStore) {
  const std::vector<Case> cases = {
      // A new player wins: level 2 (one check point), stored check points back at 0 at once.
      {"new player wins", true, 1, 0, 2, 0, 1100, {0}, {1}, true},
      // Level 12 holds three check points; the second is won.
      {"won, level not complete", true, 12, 1, 12, 2, 1100, {1, 0, 0}, {1, 1, 0}, false},
      // Level 4 needs two: the level advances to 5 (two marks), one shown passed.
      {"won, level complete", true, 4, 1, 5, 0, 1100, {1, 0}, {1, 1}, true},
      // The last level is replayed.
      {"won at the top level", true, 50, 3, 50, 0, 1100, {1, 1, 1, 0}, {1, 1, 1, 1}, true},
      // A loss with two of four: both marks go back at 0.8 s, the score stays.
      {"lost", false, 21, 2, 21, 0, 1000, {1, 1, 0, 0}, {0, 0, 0, 0}, false},
      {"lost with nothing held", false, 3, 0, 3, 0, 1000, {0}, {0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tap("ButtonReStart");  // whatever the last case left, back to the menu
    Frames(2);
    Progress(c.level, c.checkPoint, 1000);
    const double t0 = EndRace(c.won, 100);
    ASSERT_TRUE(Active(end().gameObject()));

    EXPECT_EQ(DataManager::PlayerLevel(), c.levelAfter);
    EXPECT_EQ(DataManager::PlayerCheckPoint(), c.checkPointAfter);
    EXPECT_EQ(DataManager::PlayerScore(), c.scoreAfter);
    EXPECT_EQ(end().lastCheckPoint, c.checkPoint);
    EXPECT_EQ(Text(end().curLevelLabel), std::to_string(c.level));
    EXPECT_EQ(Text(end().nextLevelLabel), std::to_string(c.level + 1));
    EXPECT_EQ(Active(end().sucessAnchor.Get()), c.won);
    EXPECT_EQ(Active(end().failAnchor.Get()), !c.won);
    if (c.won) {
      EXPECT_EQ(Text(end().levelSucessLabel), std::to_string(c.levelAfter));
      EXPECT_EQ(Text(end().scoreSucessLabel), "100");
    } else {
      EXPECT_EQ(Text(end().levelFailLabel), std::to_string(c.level));
      EXPECT_EQ(Text(end().scoreFailLabel), "100");
    }
    EXPECT_EQ(Audio::PlayCount(c.won ? "levelWin" : "levelFail"), 1u);
    EXPECT_EQ(Marks(), c.marksAtOnce);

    RunUntil(t0, 0.7);
    EXPECT_EQ(Marks(), c.marksAtOnce) << "nothing moves before 0.8 s";
    RunUntil(t0, 0.9);
    EXPECT_EQ(Marks(), c.marksAt08);
    RunUntil(t0, 1.0);
    EXPECT_FALSE(PopPlaying());
    RunUntil(t0, 1.2);
    EXPECT_EQ(PopPlaying(), c.pops);
    EXPECT_EQ(DataManager::PlayerCheckPoint(), c.checkPointAfter);
    EXPECT_EQ(DataManager::PlayerLevel(), c.levelAfter);
    Audio::ClearPlayLog();
  }
}

TEST_F(EndPanelTest, ALossPlaysBothCutterEffectsAtHalfASecond) {
  // The screens draw no particles, so the data leaves these empty; a scene may set them.
  auto effect = [&](const char* name) {
    auto* p = game->scene().CreateObject(name)->AddComponent<ParticleSystem>();
    p->playOnAwake = false;
    return p;
  };
  ParticleSystem* big = effect("Big");
  ParticleSystem* small = effect("Small");
  end().bigCutterEffect = big;
  end().smallCutterEffect = small;
  Progress(2, 0, 0);
  const double t0 = EndRace(false, 40);
  EXPECT_FALSE(big->gameObject()->activeSelf());
  EXPECT_FALSE(small->gameObject()->activeSelf());
  RunUntil(t0, 0.4);
  EXPECT_FALSE(big->isEmitting());
  RunUntil(t0, 0.6);
  EXPECT_TRUE(big->gameObject()->activeSelf() && big->isEmitting());
  EXPECT_TRUE(small->gameObject()->activeSelf() && small->isEmitting());
}

TEST_F(EndPanelTest, RestartInsideTheAnimationAfterALevelAdvanceKeepsNoOldCheckPoints) {
  // Level 5 takes two wins; the first is held.
  Progress(5, 1, 0);
  const double t0 = EndRace(true, 300);
  RunUntil(t0, 0.5);
  ASSERT_TRUE(Tap("ButtonReStart"));
  EXPECT_FALSE(Active(end().gameObject()));
  EXPECT_EQ(DataManager::PlayerLevel(), 6);
  EXPECT_EQ(DataManager::PlayerCheckPoint(), 0);
  EXPECT_TRUE(gm().isLoaded);
  EXPECT_EQ(gm().mGameState, E_GameState::ReadyGame);
  // Long after the pop would have come, and after a relaunch, still nothing carried over.
  Frames(120);
  EXPECT_EQ(DataManager::PlayerCheckPoint(), 0);
  Boot();
  EXPECT_EQ(DataManager::PlayerLevel(), 6);
  EXPECT_EQ(DataManager::PlayerCheckPoint(), 0);
  EXPECT_EQ(DataManager::PlayerScore(), 300);

  // The next win counts as the first of level 6, not the second.
  EndRace(true, 10);
  EXPECT_EQ(DataManager::PlayerLevel(), 6);
  EXPECT_EQ(DataManager::PlayerCheckPoint(), 1);
}

TEST_F(EndPanelTest, RestartShowsTheLoadingArtAndReturnsToTheMenu) {
  Progress(1, 0, 0);
  EndRace(false, 0);
  Frames(10);
  ASSERT_TRUE(Tap("ButtonReStart"));
  EXPECT_FALSE(Active(end().gameObject()));
  GameObject* fade = game->scene().Find("BlackFade");
  BlackFade* fader = fade ? fade->GetComponent<BlackFade>() : nullptr;
  ASSERT_TRUE(fader && fader->spiteBg.Get());
  EXPECT_TRUE(Active(fader->spiteBg->gameObject())) << "the loading art covers the reset";
  EXPECT_TRUE(Active(gm().menuPanel.Get() ? gm().menuPanel->gameObject() : nullptr));
  Frames(60);
  EXPECT_FALSE(Active(fader->spiteBg->gameObject())) << "and fades away";
}

}  // namespace
}  // namespace swathe::test
