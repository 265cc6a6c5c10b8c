// Each screen drawn by the real renderer into SDL's offscreen driver (Mesa's
// software GL), over the real launch scene. A screen counts as drawn when its
// window colour covers the middle of the frame, which the menu alone does not.
// With SWATHE_UI_SHOTS=<dir> the frames are also written there as PNGs, and
// SWATHE_UI_SHOT_SIZE=<w>x<h> picks the window (default 640x360).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/Screen.hpp"
#include "platform/render/RenderContext.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/render/Screenshot.hpp"
#include "support/GameScreensFixture.hpp"
#include "ui/EndPanel.hpp"
#include "ui/KnivesPanel.hpp"
#include "ui/NewKnifeUnlock.hpp"
#include "ui/UIKnivesItem.hpp"

namespace swathe::test {
namespace {

class ScreensRender : public ScreensTest {
 protected:
  static RenderContext*& context() {
    // Kept to the end of the process: tearing it down unloads Mesa's driver,
    // whose own allocations then read as leaks.
    static RenderContext* ctx = nullptr;
    return ctx;
  }
  void SetUp() override {
    if (!context()) {
      ContextOptions o;
      o.width = 640;
      o.height = 360;
      if (const char* size = std::getenv("SWATHE_UI_SHOT_SIZE"))
        std::sscanf(size, "%dx%d", &o.width, &o.height);
      o.visible = false;
      o.resizable = false;
      o.samples = 0;
      std::string error;
      context() = RenderContext::Create(o, error).release();
      ASSERT_TRUE(context()) << error;
    }
    context()->MakeCurrent();
    context()->UpdateScreen();
    ScreensTest::SetUp();
    game->scene().AddSystem<Renderer>(game->scene());
    Frames(40);  // the loading art has faded
  }

  // Share of the frame's middle third covered by the panels' window colour.
  double WindowCover(const std::string& shot) {
    Frames(30);  // entry tweens done
    const Image img = ReadFramebuffer(Screen::width(), Screen::height());
    if (const char* dirName = std::getenv("SWATHE_UI_SHOTS")) {
      std::string error;
      SavePng(std::string(dirName) + "/" + shot + ".png", img, error);
    }
    int hits = 0, all = 0;
    for (int y = img.height / 3; y < img.height * 2 / 3; ++y)
      for (int x = img.width / 3; x < img.width * 2 / 3; ++x) {
        const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
        // #24305a over the dimmed scene.
        hits +=
            std::abs(p[0] - 0x24) < 24 && std::abs(p[1] - 0x30) < 24 && std::abs(p[2] - 0x5a) < 30;
        ++all;
      }
    return static_cast<double>(hits) / all;
  }
};

TEST_F(ScreensRender, EveryScreenDraws) {
  EXPECT_LT(WindowCover("menu"), 0.2) << "the menu leaves the middle to the scene";

  gm().SetLevelScore(321);
  gm().GameOver(true);
  EXPECT_GT(WindowCover("end_won"), 0.3);

  ASSERT_TRUE(Tap("ButtonReStart"));
  Frames(40);
  gm().GameOver(false);
  EXPECT_GT(WindowCover("end_lost"), 0.3);

  gm().endPanel->newKnifeUnlock->Show("003", false);
  EXPECT_GT(WindowCover("new_cutter"), 0.2);
  ASSERT_TRUE(Tap("ButtonNewKnifeOK"));
  ASSERT_TRUE(Tap("ButtonReStart"));
  Frames(40);

  ASSERT_TRUE(Tap("ButtonKnifes"));
  EXPECT_GT(WindowCover("cutters"), 0.2);

  // The ad placeholder covers everything in its own dark colour.
  ASSERT_TRUE(All<UIKnivesItem>().size() > 2);
  UIKnivesItem* locked = nullptr;
  for (UIKnivesItem* i : All<UIKnivesItem>())
    if (!progress().IsKnifeUnLockById(i->knifeId)) locked = i;
  ASSERT_TRUE(locked);
  locked->ButtonWatchAds();
  EXPECT_LT(WindowCover("ad_placeholder"), 0.05) << "the panel is hidden under the placeholder";
}

// A popup hides what is under it: its window reads the same over the end
// panel as over nothing at all.
TEST_F(ScreensRender, ThePopupCoversTheEndPanel) {
  gm().SetLevelScore(98765);
  gm().GameOver(true);
  Frames(30);
  NewKnifeUnlock& popup = *gm().endPanel->newKnifeUnlock;
  popup.Show("003", false);
  Frames(40);
  GameObject* window = popup.gameObject()->FindChild("Window");
  ASSERT_TRUE(window);
  const UiScreenRect r = Ui::ScreenRectOf(*window).value();
  // The window's own widgets are left out; what remains is its background.
  std::vector<UiScreenRect> content;
  for (size_t i = 0; i < window->childCount(); ++i)
    if (auto c = Ui::ScreenRectOf(*window->child(i))) content.push_back(*c);
  auto background = [&](Vec2 p) {
    for (const UiScreenRect& c : content)
      if (c.Contains(p)) return false;
    return true;
  };
  const Image over = ReadFramebuffer(Screen::width(), Screen::height());
  gm().endPanel->gameObject()->SetActive(false);
  Frames(1);
  const Image alone = ReadFramebuffer(Screen::width(), Screen::height());
  if (const char* dirName = std::getenv("SWATHE_UI_SHOTS")) {
    std::string error;
    SavePng(std::string(dirName) + "/new_cutter_over_end.png", over, error);
  }
  int compared = 0, differ = 0;
  const Vec2 inset = (r.max - r.min) * 0.08f;  // clear of the rounded corners
  for (int y = static_cast<int>(r.min.y + inset.y); y < r.max.y - inset.y; ++y) {
    for (int x = static_cast<int>(r.min.x + inset.x); x < r.max.x - inset.x; ++x) {
      if (!background(Vec2(x, y))) continue;
      const size_t i = (static_cast<size_t>(y) * over.width + x) * 4;
      ++compared;
      for (int k = 0; k < 3; ++k) differ += std::abs(over.rgba[i + k] - alone.rgba[i + k]) > 1;
    }
  }
  ASSERT_GT(compared, 200);
  EXPECT_EQ(differ, 0) << "the end panel shows through the popup";
}

}  // namespace
}  // namespace swathe::test
