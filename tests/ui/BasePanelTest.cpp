// Showing and hiding a panel: entry tweens replayed from their start, and the
// once-a-second refresh of its advertisement buttons.
#include <gtest/gtest.h>

#include "platform/ui/Tween.hpp"
#include "support/ScreensFixture.hpp"

namespace swathe::test {
namespace {

class BasePanelTest : public ScreensFixture {
 protected:
  void SetUp() override {
    ScreensFixture::SetUp();
    LoadScreens();
    UntilLoaded();
    GameObject* g = scene->CreateObject("AdsPanel");
    panel = g->AddComponent<BasePanel>();
    bg = scene->CreateObject("AdButton", g)->AddComponent<Sprite>();
    anim = scene->CreateObject("Shine", g);
    panel->buttonAdsUI.push_back(ButtonAdsUI{Ref<UiImage>(bg), Ref<GameObject>(anim)});
    panel->buttonAdsUI.push_back(ButtonAdsUI{Ref<UiImage>(bg), {}});  // no animation: skipped
  }
  // Marks the buttons as if an advertisement had gone; the refresh undoes it.
  void Dim() {
    bg->color = Color{0.3f, 0.3f, 0.3f, 1};
    anim->SetActive(false);
  }
  bool Refreshed() const { return anim->activeSelf() && bg->color == Color{1, 1, 1, 1}; }
  void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }

  BasePanel* panel = nullptr;
  Sprite* bg = nullptr;
  GameObject* anim = nullptr;
};

TEST_F(BasePanelTest, ShowingTwiceKeepsOneRefreshAtOneSecond) {
  Dim();
  panel->Show(false);
  Frames(1);
  EXPECT_TRUE(Refreshed()) << "the first refresh comes at once";
  Seconds(0.5);
  panel->Show(false);  // restarts the refresh half a period later
  Frames(1);
  Dim();
  Seconds(0.7);  // past where the first showing's timer would have run again
  EXPECT_FALSE(Refreshed()) << "the first showing's refresh was cancelled";
  Seconds(0.4);
  EXPECT_TRUE(Refreshed());
}

TEST_F(BasePanelTest, HidingStopsTheRefresh) {
  panel->Show(false);
  Frames(2);
  panel->Hide(false);
  EXPECT_FALSE(panel->gameObject()->activeSelf());
  Dim();
  Seconds(2.5);
  EXPECT_FALSE(Refreshed());
}

TEST_F(BasePanelTest, ShowingSnapsEntryTweensToTheirStart) {
  MenuPanel& m = menu();
  auto* top = dynamic_cast<TweenPosition*>(m.commonTweens.at(0).Get());
  ASSERT_TRUE(top);
  Frames(60);
  EXPECT_EQ(top->transform().localPosition(), top->to) << "the entry has played";
  top->transform().SetLocalPosition({123, 456, 0});
  m.Show(false);
  EXPECT_EQ(top->transform().localPosition(), top->from);
  EXPECT_TRUE(top->enabled());
  Frames(60);
  EXPECT_EQ(top->transform().localPosition(), top->to);
}

}  // namespace
}  // namespace swathe::test
