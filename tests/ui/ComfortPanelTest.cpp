// Comfort and accessibility choices on the game's real screens: stored at once
// and read back at launch, applied to the steering and the HUD at once, and
// at their defaults nothing changes.
#include "core/ComfortSettings.hpp"
#include "core/GraphicsSettings.hpp"
#include "platform/base/Screen.hpp"
#include "platform/render/Renderer.hpp"
#include "support/ScreensFixture.hpp"
#include "ui/ComfortPanel.hpp"
#include "vehicles/TouchEvent.hpp"

namespace swathe::test {
namespace {

class ComfortPanelTest : public ScreensFixture {
 protected:
  void SetUp() override {
    ScreensFixture::SetUp();
    ComfortSettings::ResetToDefaults();
    GraphicsSettings::ResetToDefaults();
    LoadScreens();
    UntilLoaded();
    Frames(60);
  }
  void TearDown() override {
    ComfortSettings::ResetToDefaults();
    GraphicsSettings::ResetToDefaults();
    ScreensFixture::TearDown();
  }
  std::string Value(const char* row) {
    return scene->Find(("UI/ComfortPanel/Window/" + std::string(row) + "/Value/Text").c_str())
        ->GetComponent<Label>()
        ->text;
  }
  TouchEvent& touch() { return *player().gameObject()->GetComponent<TouchEvent>(); }
  void Finger(TouchPhase phase, float x) {
    Input::InjectTouch(0, phase, Vec2(x, 500));
    Frames(1);
  }
};

TEST_F(ComfortPanelTest, ChoicesAreStoredAtOnceAndReadBackAtLaunch) {
  ASSERT_TRUE(Tap("ButtonSetting"));
  ASSERT_TRUE(Tap("ButtonComfort"));
  Frames(20);
  EXPECT_EQ(Value("Slide"), "Any");
  EXPECT_EQ(Value("HudScale"), "100%");
  ASSERT_TRUE(Tap("ButtonSteerSlide"));
  // Two steps on from Any, stored as 0, reach Medium, stored as 2.
  ASSERT_TRUE(Tap("ButtonSteerSlide"));
  ASSERT_TRUE(Tap("ButtonSteerSmoothing"));
  ASSERT_TRUE(Tap("ButtonReduceMotion"));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Tap("ButtonHudScale"));  // 115, 130, 150, 80
  EXPECT_EQ(Value("Slide"), "Medium");
  EXPECT_EQ(Value("Smoothing"), "Light");
  EXPECT_EQ(Value("Motion"), "On");
  EXPECT_EQ(Value("HudScale"), "80%");
  // The fallback of -1 is no valid choice, so a key that had not been written would show up here.
  EXPECT_EQ(StoredInt("SteerSlide", -1), 2);
  EXPECT_EQ(StoredInt("SteerSmoothing", -1), 1);
  EXPECT_EQ(StoredInt("ReduceMotion", -1), 1);
  EXPECT_EQ(StoredInt("HudScale", -1), 80);

  // With the values in memory back at their defaults, the checks below can pass only on what the
  // newly opened store gives back.
  ComfortSettings::ResetToDefaults();
  StoreOpenResult r = Store::Open(dir.path());
  ASSERT_TRUE(r.store);
  ComfortSettings::Load(*r.store);
  EXPECT_EQ(ComfortSettings::steerSlide, 2);
  EXPECT_EQ(ComfortSettings::steerSmoothing, 1);
  EXPECT_TRUE(ComfortSettings::reduceMotion);
  EXPECT_EQ(ComfortSettings::hudScale, 80);
}

TEST_F(ComfortPanelTest, StoredValuesOutOfRangeReadAsTheDefaults) {
  StoreOpenResult r = Store::Open(dir.path());
  ASSERT_TRUE(r.store);
  // Values lie just outside the range, such as 4 for the slide or 3 for the smoothing, or far from
  // it. A scale of 101 is between the smallest and largest steps but is not itself a step, so it
  // reads as 100 too.
  const struct {
    int slide, smoothing, motion, scale;
  } cases[] = {{-1, 7, 2, 101}, {4, -3, -1, 0}, {1 << 30, 3, 1 << 20, 1 << 30}};
  for (const auto& c : cases) {
    r.store->SetInt("SteerSlide", c.slide);
    r.store->SetInt("SteerSmoothing", c.smoothing);
    r.store->SetInt("ReduceMotion", c.motion);
    r.store->SetInt("HudScale", c.scale);
    // Starts from a non-default value so that Load has to write the default, not merely skip the
    // bad entry.
    ComfortSettings::steerSlide = 3;
    ComfortSettings::Load(*r.store);
    EXPECT_EQ(ComfortSettings::steerSlide, 0) << c.slide;
    EXPECT_EQ(ComfortSettings::steerSmoothing, 0) << c.smoothing;
    EXPECT_FALSE(ComfortSettings::reduceMotion) << c.motion;
    EXPECT_EQ(ComfortSettings::hudScale, 100) << c.scale;
  }
}

TEST_F(ComfortPanelTest, ASlideLengthMakesTheSteerFollowTheFinger) {
  ASSERT_TRUE(Tap("ButtonStartGame"));
  Frames(10);
  const float width = static_cast<float>(Screen::width());
  // The default: any slide steers fully.
  Finger(TouchPhase::Began, 600);
  Finger(TouchPhase::Moved, 603);
  EXPECT_EQ(touch().MoveDirection, 1);
  Finger(TouchPhase::Ended, 603);
  EXPECT_EQ(touch().MoveDirection, 0);

  ComfortSettings::steerSlide = 2;  // full steering at 12 % of the width
  const float full = ComfortSettings::SlideShare() * width;
  Finger(TouchPhase::Began, 600);
  Finger(TouchPhase::Moved, 600 + full * 0.5f);
  EXPECT_NEAR(touch().MoveDirection, 0.5f, 0.01f);
  // The reference trails the finger by one full slide. With the finger at 3 slides it moves to 2,
  // so going back to 2.5 gives 2.5 - 2 = 0.5, and 1.5 gives -0.5. Without the trailing, the finger
  // would have to travel back two slides before the steer eased at all.
  Finger(TouchPhase::Moved, 600 + full * 3);  // past full: the reference follows
  EXPECT_EQ(touch().MoveDirection, 1);
  Finger(TouchPhase::Moved, 600 + full * 2.5f);  // half back answers at once
  EXPECT_NEAR(touch().MoveDirection, 0.5f, 0.01f);
  Finger(TouchPhase::Moved, 600 + full * 1.5f);
  EXPECT_NEAR(touch().MoveDirection, -0.5f, 0.01f);
  Finger(TouchPhase::Ended, 600 + full * 1.5f);
  EXPECT_EQ(touch().MoveDirection, 0);
}

TEST_F(ComfortPanelTest, SmoothingEasesTheSteerIn) {
  ASSERT_TRUE(Tap("ButtonStartGame"));
  Frames(10);
  Input::InjectAxis("Horizontal", 1);
  Frames(1);
  EXPECT_FLOAT_EQ(player().movement.x, PlayerController::kSideSpeed) << "off: at once";
  // Let the steer return to zero while smoothing is still off; otherwise the next press would
  // start from full speed and show no easing.
  Input::InjectAxis("Horizontal", 0);
  Frames(1);
  ComfortSettings::steerSmoothing = 2;
  Input::InjectAxis("Horizontal", 1);
  Frames(1);
  const float first = player().movement.x;
  EXPECT_GT(first, 0);
  // The first smoothed frame gives less than a fifth of the side speed; one second later it is
  // within 0.05 of the whole.
  EXPECT_LT(first, PlayerController::kSideSpeed * 0.2f);
  Frames(60);
  EXPECT_NEAR(player().movement.x, PlayerController::kSideSpeed, 0.05f);
}

TEST_F(ComfortPanelTest, TheHudScaleFitsTheScreensWidth) {
  HudScale s;
  // Enlargement is limited to canvasWidth / needWidth, but that limit does not push the scale
  // under 1. At 150 %, a 1080 canvas gives 1080 / 880 = 1.23 and a 3413 one the full 1.5, while
  // 864 / 880 = 0.98 leaves 1. A reduction such as 80 % is taken as it is on each width.
  s.needWidth = 880;
  const struct {
    int percent;
    float canvasWidth, scale;
  } cases[] = {{100, 864, 1}, {100, 3413, 1},  {150, 3413, 1.5f}, {150, 1080, 1080 / 880.0f},
               {150, 864, 1}, {80, 864, 0.8f}, {80, 3413, 0.8f},  {130, 1000, 1000 / 880.0f}};
  for (const auto& c : cases) {
    ComfortSettings::hudScale = c.percent;
    EXPECT_FLOAT_EQ(s.ScaleFor(c.canvasWidth), c.scale) << c.percent << "% " << c.canvasWidth;
  }
  // In the game: the HUD's top group takes the scale at once.
  ComfortSettings::hudScale = 80;
  ASSERT_TRUE(Tap("ButtonStartGame"));
  Frames(2);
  EXPECT_FLOAT_EQ(scene->Find("UI/GamePanel/Top")->transform().localScale().x, 0.8f);
}

TEST_F(ComfortPanelTest, TheTextSizeReachesLabelsMadeLaterButNotTheHud) {
  GameObject* ui = scene->Find("UI");
  GameObject* hud = ui ? ui->FindChild("GamePanel") : nullptr;
  ASSERT_TRUE(ui && hud);
  ComfortSettings::textScale = 150;
  Frames(1);
  // A new object with a label, a label added to an object that had none, one in the HUD.
  GameObject* fresh = scene->CreateObject("FreshText", ui);
  auto* freshLabel = fresh->AddComponent<Label>();
  GameObject* bare = scene->CreateObject("Bare", ui);
  Frames(1);
  auto* addedLabel = bare->AddComponent<Label>();
  auto* hudLabel = scene->CreateObject("HudText", hud)->AddComponent<Label>();
  const float hudBefore = hudLabel->textScale;
  Frames(1);
  EXPECT_FLOAT_EQ(freshLabel->textScale, 1.5f);
  EXPECT_FLOAT_EQ(addedLabel->textScale, 1.5f);
  EXPECT_FLOAT_EQ(hudLabel->textScale, hudBefore) << "the HUD has a scale of its own";
  // A new choice reaches them all at once; a removed label is simply gone.
  scene->DestroyImmediate(fresh);
  ComfortSettings::textScale = 80;
  Frames(1);
  EXPECT_FLOAT_EQ(addedLabel->textScale, 0.8f);
  GameObject* comfort = ui->FindChild("ComfortPanel");
  ASSERT_TRUE(comfort);
  const auto menuLabels = comfort->GetComponentsInChildren<Label>(true);
  ASSERT_FALSE(menuLabels.empty());
  EXPECT_FLOAT_EQ(menuLabels.front()->textScale, 0.8f) << "and the screens' own labels";
}

// The labels are found again whenever the tree under the canvas changes, by
// whatever path: an object moved in from outside, one made deep down in a
// screen, a child renamed to one the text scale leaves alone.
TEST_F(ComfortPanelTest, TheTextSizeFollowsLabelsMovedInMadeDeepDownOrRenamedAway) {
  GameObject* ui = scene->Find("UI");
  GameObject* comfort = ui ? ui->FindChild("ComfortPanel/Window") : nullptr;
  ASSERT_TRUE(ui && comfort);
  ComfortSettings::textScale = 150;
  Frames(1);
  GameObject* outside = scene->CreateObject("Outside");
  auto* movedLabel = scene->CreateObject("Moved", outside)->AddComponent<Label>();
  GameObject* aside = scene->CreateObject("Aside", ui);
  auto* asideLabel = aside->AddComponent<Label>();
  Frames(1);
  EXPECT_FLOAT_EQ(movedLabel->textScale, 1.0f) << "not under the canvas yet";
  EXPECT_FLOAT_EQ(asideLabel->textScale, 1.5f);

  movedLabel->gameObject()->SetParent(aside);
  GameObject* deep = scene->CreateObject("Deep", scene->CreateObject("Row", comfort));
  Frames(1);
  auto* deepLabel = deep->AddComponent<Label>();
  Frames(1);
  EXPECT_FLOAT_EQ(movedLabel->textScale, 1.5f);
  EXPECT_FLOAT_EQ(deepLabel->textScale, 1.5f);

  // Named as the HUD, the child keeps the size it had; the rest follow a new choice.
  aside->SetName("GamePanel");
  ComfortSettings::textScale = 80;
  Frames(1);
  EXPECT_FLOAT_EQ(asideLabel->textScale, 1.5f);
  EXPECT_FLOAT_EQ(movedLabel->textScale, 1.5f);
  EXPECT_FLOAT_EQ(deepLabel->textScale, 0.8f);
}

// The scene's anti-aliasing and render scale: stepped on the panel, handed
// to the renderer at once, stored, and read again when the game starts.
TEST_F(ComfortPanelTest, SceneQualityIsAppliedStoredAndReadAtLaunch) {
  ASSERT_TRUE(Tap("ButtonSetting"));
  ASSERT_TRUE(Tap("ButtonComfort"));
  Frames(20);
  EXPECT_EQ(Value("Msaa"), "Off");
  EXPECT_EQ(Value("RenderScale"), "100%");
  EXPECT_EQ(Renderer::Quality().samples, 0);
  EXPECT_EQ(Renderer::Quality().scalePercent, 100);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Tap("ButtonMsaa"));         // 2x, 4x
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Tap("ButtonRenderScale"));  // 50, 60, 70
  EXPECT_EQ(Value("Msaa"), "4x");
  EXPECT_EQ(Value("RenderScale"), "70%");
  EXPECT_EQ(Renderer::Quality().samples, 4);
  EXPECT_EQ(Renderer::Quality().scalePercent, 70);
  EXPECT_EQ(StoredInt("Msaa", -1), 4);
  EXPECT_EQ(StoredInt("RenderScale", -1), 70);

  // A new launch of the game reads them back before its first frame is drawn.
  GraphicsSettings::ResetToDefaults();
  ASSERT_EQ(Renderer::Quality().samples, 0);
  LoadScreens();
  UntilLoaded();
  EXPECT_EQ(Renderer::Quality().samples, 4);
  EXPECT_EQ(Renderer::Quality().scalePercent, 70);
  EXPECT_EQ(GraphicsSettings::MsaaName(), "4x");
}

TEST_F(ComfortPanelTest, LaunchFlagsRuleForOneRunAndATapIsStoredAgain) {
  Store::Main().SetInt("Msaa", 8);
  Store::Main().SetInt("RenderScale", 90);
  Store::Main().Save();
  GraphicsSettings::Load(Store::Main());
  GraphicsSettings::SetLaunchFlags(0, 50);  // --msaa 0 --render-scale 50
  EXPECT_EQ(Renderer::Quality().samples, 0);
  EXPECT_EQ(Renderer::Quality().scalePercent, 50);
  // Loading the store again (a new scene of the same run) keeps the flags.
  GraphicsSettings::Load(Store::Main());
  EXPECT_EQ(Renderer::Quality().scalePercent, 50);
  EXPECT_EQ(StoredInt("RenderScale", -1), 90) << "a flag stores nothing";
  // A tap steps on from what the player sees and is their choice again.
  ASSERT_TRUE(Tap("ButtonSetting"));
  ASSERT_TRUE(Tap("ButtonComfort"));
  ASSERT_TRUE(Tap("ButtonRenderScale"));
  EXPECT_EQ(Value("RenderScale"), "60%");
  EXPECT_EQ(StoredInt("RenderScale", -1), 60);
  EXPECT_EQ(Value("Msaa"), "Off") << "the other flag still holds";
  EXPECT_EQ(StoredInt("Msaa", -1), 8);
}

TEST_F(ComfortPanelTest, StoredSceneQualityOutOfRangeReadsAsTheDefaults) {
  const struct {
    int msaa, scale;
    int wantMsaa, wantScale;
  } cases[] = {{3, 49, 0, 100},  {-2, 101, 0, 100}, {32, 0, 0, 100},
               {16, 50, 16, 50}, {2, 100, 2, 100},  {1 << 30, -(1 << 30), 0, 100},
               {8, 77, 8, 77}};
  for (const auto& c : cases) {
    Store::Main().SetInt("Msaa", c.msaa);
    Store::Main().SetInt("RenderScale", c.scale);
    GraphicsSettings::Load(Store::Main());
    EXPECT_EQ(Renderer::Quality().samples, c.wantMsaa) << c.msaa;
    EXPECT_EQ(Renderer::Quality().scalePercent, c.wantScale) << c.scale;
  }
}

}  // namespace
}  // namespace swathe::test
