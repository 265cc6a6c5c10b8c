// Every screen drawn by the real renderer into SDL's offscreen driver, in a
// phone held upright and in a desktop window, and read back. With
// SWATHE_SHOT_DIR set, the frames are also written there as PNGs to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>

#include "core/ComfortSettings.hpp"
#include "core/GraphicsSettings.hpp"
#include "platform/base/Screen.hpp"
#include "platform/render/RenderContext.hpp"
#include "platform/render/Screenshot.hpp"
#include "support/ScreensFixture.hpp"

namespace swathe::test {
namespace {

struct Px {
  int r, g, b;
};

struct Shape {
  const char* name;
  int width, height;
};
const Shape kShapes[] = {{"phone", 360, 640}, {"tall_phone", 360, 800}, {"desktop", 640, 360}};

class ScreenRender : public ScreensFixture, public ::testing::WithParamInterface<Shape> {
 protected:
  // One context per window shape, kept to the end of the process: tearing
  // one down unloads Mesa's driver, whose allocations then read as leaks.
  static RenderContext* ContextFor(const Shape& s) {
    // Plain pointers: a container would free its nodes at exit and leave the
    // contexts unreachable.
    static RenderContext* contexts[std::size(kShapes)] = {};
    size_t index = 0;
    while (index + 1 < std::size(kShapes) && std::string(kShapes[index].name) != s.name) ++index;
    RenderContext*& ctx = contexts[index];
    if (!ctx) {
      ContextOptions o;
      o.width = s.width;
      o.height = s.height;
      o.visible = false;
      o.resizable = false;
      o.samples = 0;
      std::string error;
      ctx = RenderContext::Create(o, error).release();
      EXPECT_TRUE(ctx) << error;
    }
    return ctx;
  }
  void SetUp() override {
    ScreensFixture::SetUp();
    ctx = ContextFor(GetParam());
    ASSERT_TRUE(ctx);
    ctx->MakeCurrent();
    ctx->UpdateScreen();
    LoadScreens();
    renderer = scene->AddSystem<Renderer>(*scene);
    ASSERT_TRUE(renderer->ok());
  }
  void TearDown() override {
    if (ctx) ctx->MakeCurrent();
    ScreensFixture::TearDown();
  }
  Image Shot(const char* screen) {
    scene->Frame(1.0 / 60);
    Image img = ReadFramebuffer(Screen::width(), Screen::height());
    if (const char* dirName = std::getenv("SWATHE_SHOT_DIR")) {
      std::string error;
      const std::string path = std::string(dirName) + "/" + screen + "_" + GetParam().name + ".png";
      if (std::FILE* f = OpenScreenshotFile(path, error)) WritePng(f, img, error);
    }
    return img;
  }
  static Px At(const Image& img, Vec2 p) {
    const int x = std::clamp(static_cast<int>(p.x), 0, img.width - 1);
    const int y = std::clamp(static_cast<int>(p.y), 0, img.height - 1);
    const uint8_t* q = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
    return {q[0], q[1], q[2]};
  }
  UiScreenRect RectOf(const char* path) {
    GameObject* g = scene->Find(path);
    EXPECT_TRUE(g) << path;
    auto r = g ? Ui::ScreenRectOf(*g) : std::nullopt;
    EXPECT_TRUE(r) << path;
    return r.value_or(UiScreenRect{});
  }
  // The whole rect lies on the screen.
  void ExpectOnScreen(const char* path) {
    const UiScreenRect r = RectOf(path);
    EXPECT_GE(r.min.x, -0.5f) << path;
    EXPECT_GE(r.min.y, -0.5f) << path;
    EXPECT_LE(r.max.x, Screen::width() + 0.5f) << path;
    EXPECT_LE(r.max.y, Screen::height() + 0.5f) << path;
    EXPECT_GT(r.max.x - r.min.x, 8) << path << " is too small to tap or read";
  }
  static bool Orange(Px p) { return p.r > 200 && p.g > 90 && p.g < 200 && p.b < 90; }
  static bool Green(Px p) { return p.g > 150 && p.r < 150 && p.b < 150; }

  RenderContext* ctx = nullptr;
  Renderer* renderer = nullptr;
};

TEST_P(ScreenRender, LaunchCoverThenMenu) {
  const Image cover = Shot("fader");
  // The loading art fills the screen: the cut swathe runs up the middle of the
  // green track from the bottom, under a blue sky.
  const Px path = At(cover, {Screen::width() * 0.5f, Screen::height() * 0.97f});
  EXPECT_NEAR(path.r, 204, 25);
  EXPECT_NEAR(path.g, 160, 25);
  EXPECT_NEAR(path.b, 102, 25);
  const float horizon = Screen::height() * (1 - 860.0f / 1920);
  const Px sky = At(cover, {Screen::width() * 0.5f, horizon * 0.3f});
  EXPECT_GT(sky.b, 200);
  EXPECT_LT(sky.r, 160);
  // Sharp at this size: beside the track, sky turns into field within two
  // rows of pixels (a stretched small picture smears it over many).
  int between = 0;
  for (int y = static_cast<int>(horizon) - 8; y <= static_cast<int>(horizon) + 8; ++y) {
    const Px p = At(cover, {Screen::width() * 0.04f, static_cast<float>(y)});
    if (!(p.b > 200) && !Green(p)) ++between;
  }
  EXPECT_LE(between, 2);
  EXPECT_TRUE(Green(At(cover, {Screen::width() * 0.04f, horizon + 10})));
  UntilLoaded();
  Frames(60);  // the fade and the entry tweens are over
  const Image menuShot = Shot("menu");
  // Left of the button's icon and text: the button's own colour.
  const UiScreenRect startRect = RectOf("UI/MenuPanel/Bottom/Start");
  EXPECT_TRUE(Orange(At(menuShot, {startRect.min.x + (startRect.max.x - startRect.min.x) * 0.07f,
                                   startRect.center().y})));
  for (const char* p :
       {"UI/MenuPanel/Bottom/Start", "UI/MenuPanel/Bottom/Cutters", "UI/MenuPanel/Bottom/Settings",
        "UI/MenuPanel/Top/ScorePill", "UI/MenuPanel/Top/LevelRow/CurLevel",
        "UI/MenuPanel/Top/LevelRow/NextLevel"})
    ExpectOnScreen(p);
  // The level badge is yellow (sampled above its number).
  const UiScreenRect level = RectOf("UI/MenuPanel/Top/LevelRow/CurLevel");
  const Px badge =
      At(menuShot, {level.center().x, level.min.y + (level.max.y - level.min.y) * 0.15f});
  EXPECT_GT(badge.r, 200);
  EXPECT_GT(badge.g, 180);
  EXPECT_LT(badge.b, 100);
}

TEST_P(ScreenRender, ComfortOverTheSettings) {
  UntilLoaded();
  Frames(60);
  ASSERT_TRUE(Tap("ButtonSetting"));
  ASSERT_TRUE(Tap("ButtonComfort"));
  Frames(30);
  Shot("comfort");
  // Every row's button and the way out are on the screen and take a finger.
  for (const char* p :
       {"UI/ComfortPanel/Window/Slide/Value", "UI/ComfortPanel/Window/Smoothing/Value",
        "UI/ComfortPanel/Window/Motion/Value", "UI/ComfortPanel/Window/HudScale/Value",
        "UI/ComfortPanel/Window/TextScale/Value", "UI/ComfortPanel/Window/Colours/Value",
        "UI/ComfortPanel/Window/RenderScale/Value", "UI/ComfortPanel/Window/Msaa/Value",
        "UI/ComfortPanel/Window/Done"})
    ExpectOnScreen(p);
  for (const char* handler : {"ButtonColourMode", "ButtonTextScale", "ButtonRenderScale",
                              "ButtonMsaa", "ButtonComfortClose"}) {
    std::string why;
    EXPECT_TRUE(Ui::TapButtonOnScreen(*scene, handler, &why)) << handler << ": " << why;
    Frames(1);
  }
  ComfortSettings::ResetToDefaults();
  GraphicsSettings::ResetToDefaults();
}

TEST_P(ScreenRender, SettingsOverTheMenu) {
  UntilLoaded();
  Frames(60);
  ASSERT_TRUE(Tap("ButtonSetting"));
  Frames(30);
  const Image img = Shot("settings");
  for (const char* p : {"UI/SettingPanel/Window/Close", "UI/SettingPanel/Window/Sound/Toggle",
                        "UI/SettingPanel/Window/Vibrate/Toggle", "UI/SettingPanel/Window/Tuning",
                        "UI/SettingPanel/Window/Done"})
    ExpectOnScreen(p);
  // Tuning opens as a section of its own.
  ASSERT_TRUE(Tap("ButtonTuning"));
  Frames(1);
  for (const char* p : {"UI/SettingPanel/Window/TuningRows/Speed/Plus",
                        "UI/SettingPanel/Window/TuningRows/Shock/Minus"})
    ExpectOnScreen(p);
  Shot("settings_tuning");
  ASSERT_TRUE(Tap("ButtonTuning"));
  Frames(1);
  // The window is navy, and the switch shows the sound on (green).
  const Px window = At(img, RectOf("UI/SettingPanel/Window/Divider").center() + Vec2(0, 6));
  EXPECT_LT(window.r, 60);
  EXPECT_LT(window.g, 70);
  EXPECT_GT(window.b, window.r);
  const UiScreenRect toggle = RectOf("UI/SettingPanel/Window/Sound/Toggle");
  EXPECT_TRUE(Green(At(img, {toggle.min.x + 6, toggle.center().y})));
  ASSERT_TRUE(Tap("ButtonSound"));
  const Image off = Shot("settings_sound_off");
  EXPECT_FALSE(Green(At(off, {toggle.min.x + 6, toggle.center().y})));
}

TEST_P(ScreenRender, HudDuringARace) {
  UntilLoaded();
  Frames(60);
  ASSERT_TRUE(Tap("ButtonStartGame"));
  Frames(40);
  gm().SetCutGrassCount(300);  // half of level 1's target
  gm().SetLevelScore(300);
  Frames(20);
  const Image img = Shot("hud");
  for (const char* p :
       {"UI/GamePanel/Top/LevelProgress/CurLevel", "UI/GamePanel/Top/LevelProgress/Bar",
        "UI/GamePanel/Top/LevelProgress/NextLevel", "UI/GamePanel/Top/Score"})
    ExpectOnScreen(p);
  const UiScreenRect bar = RectOf("UI/GamePanel/Top/LevelProgress/Bar");
  const float y = bar.min.y + (bar.max.y - bar.min.y) * 0.3f;  // above the percentage text
  EXPECT_TRUE(Green(At(img, {bar.min.x + (bar.max.x - bar.min.x) * 0.1f, y})));
  EXPECT_FALSE(Green(At(img, {bar.min.x + (bar.max.x - bar.min.x) * 0.9f, y})));
  // Some white score glyphs in the score's box.
  const UiScreenRect score = RectOf("UI/GamePanel/Top/Score");
  int white = 0;
  for (int py = static_cast<int>(score.min.y); py < static_cast<int>(score.max.y); ++py)
    for (int px = static_cast<int>(score.min.x); px < static_cast<int>(score.max.x); ++px) {
      const Px p = At(img, Vec2(px, py));
      white += p.r > 240 && p.g > 240 && p.b > 240;
    }
  EXPECT_GT(white, 30);
  EXPECT_FALSE(menu().gameObject()->activeSelf()) << "the menu is gone";
}

// Every text of the HUD reads on a phone held upright (at least 15 pixels
// high there) and fits its box, the widest level label included.
TEST_P(ScreenRender, HudTextsReadAndFit) {
  UntilLoaded();
  Frames(60);
  ASSERT_TRUE(Tap("ButtonStartGame"));
  Frames(40);
  scene->Find("UI/GamePanel/Top/LevelProgress/CurLevel/Text")
      ->GetComponent<Label>()
      ->SetText("Level 50");
  gm().SetCutGrassCount(600);
  Frames(2);
  const float scale = scene->Find("UI")->GetComponent<Canvas>()->ScaleFactor(
      Vec2(Screen::width(), Screen::height()));
  const float phoneScale = 640.0f / 1920;  // the canvas matches the height
  int labels = 0;
  for (Label* label : hud().gameObject()->GetComponentsInChildren<Label>(false)) {
    if (label->text.empty()) continue;
    ++labels;
    const std::string name = label->gameObject()->name() + " \"" + label->text + "\"";
    EXPECT_GE(label->fontSize * phoneScale, 15.0f) << name;
    const auto r = Ui::ScreenRectOf(*label->gameObject());
    ASSERT_TRUE(r) << name;
    if (!label->wrap) {
      EXPECT_LE(label->PreferredWidth() * scale, r->max.x - r->min.x + 1) << name;
    }
  }
  EXPECT_GE(labels, 5);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScreenRender, ::testing::ValuesIn(kShapes),
                         [](const auto& shape) { return std::string(shape.param.name); });

}  // namespace
}  // namespace swathe::test
