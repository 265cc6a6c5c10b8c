// The end panel, the collection, the popup and the ad placeholder played with
// touches alone, on a phone held upright and in a 1280x720 window: every
// button is where the layout draws it and nothing lies on top of it.
#include <gtest/gtest.h>

#include "platform/base/Screen.hpp"
#include "platform/input/Input.hpp"
#include "support/GameScreensFixture.hpp"
#include "ui/EndPanel.hpp"
#include "ui/KnivesPanel.hpp"
#include "ui/NewKnifeUnlock.hpp"
#include "ui/UIKnivesItem.hpp"

namespace swathe::test {
namespace {

class TouchTest : public ScreensTest, public ::testing::WithParamInterface<Vec2> {
 protected:
  void SetUp() override {
    Screen::Set(static_cast<int>(GetParam().x), static_cast<int>(GetParam().y));
    ScreensTest::SetUp();
  }
  void TearDown() override {
    ScreensTest::TearDown();
    Input::Reset();
    Screen::Set(1280, 720);
  }
  // Touches the middle of `object` as a finger would.
  void Touch(GameObject* object) {
    ASSERT_TRUE(object);
    Frames(40);  // entry tweens have settled
    std::optional<UiScreenRect> r = Ui::ScreenRectOf(*object);
    ASSERT_TRUE(r);
    const Vec2 p = r->center();
    ASSERT_GE(p.x, 0);
    ASSERT_LE(p.x, GetParam().x);
    ASSERT_GE(p.y, 0);
    ASSERT_LE(p.y, GetParam().y);
    Button* hit = Ui::HitTestButton(game->scene(), p);
    ASSERT_TRUE(hit) << object->name() << " cannot be touched";
    ASSERT_EQ(hit->gameObject(), object) << object->name() << " is covered";
    Input::InjectTouchDown(0, p);
    Frames(1);
    Input::InjectTouchUp(0, p);
    Frames(1);
  }
  GameObject* ButtonFor(const char* handler) {
    Button* b = Ui::FindButtonByHandler(game->scene(), handler);
    return b ? b->gameObject() : nullptr;
  }
  KnivesPanel& panel() { return *gm().knivesPanel->GetComponent<KnivesPanel>(); }
  UIKnivesItem* Item(const std::string& id) {
    for (UIKnivesItem* i : All<UIKnivesItem>())
      if (i->knifeId == id) return i;
    return nullptr;
  }
};

TEST_P(TouchTest, EveryButtonAnswersATouch) {
  // A new player wins level 2, which brings cutter 002 with the popup.
  DataManager::SetPlayerLevel(2);
  gm().GameOver(true);
  Frames(static_cast<int>(EndPanel::kNewKnifeDelay * 60) + 5);
  Touch(ButtonFor("ButtonNewKnifeOK"));
  EXPECT_EQ(DataManager::CurrentKnife(), "002");
  Touch(ButtonFor("ButtonReStart"));
  EXPECT_FALSE(Active(gm().endPanel->gameObject()));

  // In the collection: choose 001 again, then watch and skip an ad for 003, then close.
  Touch(ButtonFor("ButtonKnifes"));
  ASSERT_TRUE(Active(panel().gameObject()));
  ASSERT_TRUE(Item("001"));
  Touch(Item("001")->gameObject());
  EXPECT_EQ(DataManager::CurrentKnife(), "001");
  EXPECT_FALSE(Active(panel().gameObject()));

  Touch(ButtonFor("ButtonKnifes"));
  Touch(Item("003")->lockAnchor->FindChild("Ads"));
  Touch(ButtonFor("ButtonAdSkip"));
  EXPECT_FALSE(progress().IsKnifeUnLockById("003"));
  Touch(ButtonFor("ButtonClose"));
  EXPECT_FALSE(Active(panel().gameObject()));
}

TEST_P(TouchTest, PopupsKeepClearOfTheMenuAndTakeTheTouchesBeneathThem) {
  auto rectOf = [](GameObject* g) {
    EXPECT_TRUE(g);
    return g ? Ui::ScreenRectOf(*g).value_or(UiScreenRect{}) : UiScreenRect{};
  };
  auto overlap = [](const UiScreenRect& a, const UiScreenRect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
  };
  Frames(40);  // the menu's buttons have slid in
  const UiScreenRect cutters = rectOf(ButtonFor("ButtonKnifes"));
  const UiScreenRect settings = rectOf(ButtonFor("ButtonSetting"));
  ASSERT_TRUE(Tap("ButtonKnifes"));
  Frames(40);
  const UiScreenRect window = rectOf(panel().gameObject()->FindChild("Window"));
  EXPECT_FALSE(overlap(window, cutters)) << "the collection's edge cuts the Cutters button";
  EXPECT_FALSE(overlap(window, settings)) << "the collection's edge cuts the Settings button";
  ASSERT_TRUE(Tap("ButtonClose"));

  // The new-cutter popup over the end panel: the restart button beneath it
  // cannot be reached through it.
  DataManager::SetPlayerLevel(2);
  gm().GameOver(true);
  Frames(static_cast<int>(EndPanel::kNewKnifeDelay * 60) + 40);
  ASSERT_TRUE(Active(gm().endPanel->newKnifeUnlock->gameObject()));
  GameObject* restart = ButtonFor("ButtonReStart");
  ASSERT_TRUE(restart);
  Button* hit = Ui::HitTestButton(game->scene(), rectOf(restart).center());
  EXPECT_TRUE(!hit || hit->gameObject() != restart);
}

INSTANTIATE_TEST_SUITE_P(Screens, TouchTest,
                         ::testing::Values(Vec2(1080, 1920), Vec2(1280, 720), Vec2(720, 1600)),
                         [](const auto& p) {
                           return std::to_string(static_cast<int>(p.param.x)) + "x" +
                                  std::to_string(static_cast<int>(p.param.y));
                         });

}  // namespace
}  // namespace swathe::test
