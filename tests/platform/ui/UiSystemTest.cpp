// Buttons through the real frame: touches go through Input, the UI system hit
// tests them on a scaled canvas and calls handlers bound by name.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "DemoPanel.hpp"
#include "platform/base/Log.hpp"
#include "platform/base/Screen.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/Registry.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "platform/ui/UiSystem.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {
namespace {

// Counts its calls, so a test can tell which handler ran and how often. The methods are reached by
// the names registered for them in SetUpTestSuite.
class Clicker : public Component {
 public:
  int starts = 0;
  int settings = 0;
  void ButtonStartGame() { ++starts; }
  void ButtonSetting() { ++settings; }
};

// Builds a scene with input, the UI system, a height-scaled canvas and a full-size panel that
// carries the Clicker. Tests add buttons with MakeButton, send touches with Tap, and read the
// Clicker's counters to see what got through.
class UiFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterUiComponents();
    // Buttons and templates refer to components and handlers by name, so the names have to be
    // registered before a test uses them.
    ComponentRegistry::Register<Clicker>("Clicker");
    RegisterHandler<Clicker>("ButtonStartGame", &Clicker::ButtonStartGame);
    RegisterHandler<Clicker>("ButtonSetting", &Clicker::ButtonSetting);
  }
  void SetUp() override {
    // Input and Screen are static state that outlives the scene, so both are set here and put back
    // in TearDown.
    Input::Reset();
    SetScreen(1280, 720);
    scene.AddSystem<InputSystem>();
    scene.AddSystem<UiSystem>(scene);
    canvasObj = scene.CreateObject("Canvas");
    canvas = canvasObj->AddComponent<Canvas>();
    // With only the height counting, the scale is 720/1920 = 0.375 in landscape and 1280/1920 =
    // 0.667 in portrait; the reference width plays no part.
    canvas->referenceResolution = {1080, 1920};
    canvas->matchWidthOrHeight = 1;  // the height decides the scale
    panel = scene.CreateObject("Menu", canvasObj);
    auto* full = panel->AddComponent<UiRect>();  // the panel covers the canvas
    // Anchors at opposite corners with a size of zero make the rect follow its parent's at any
    // screen size.
    full->anchorMin = {0, 0};
    full->anchorMax = {1, 1};
    full->size = {0, 0};
    clicker = panel->AddComponent<Clicker>();
  }
  void TearDown() override {
    Input::Reset();
    SetScreen(1280, 720);
  }
  static void SetScreen(int w, int h) { Screen::Set(w, h); }
  // A 400x200 button, bottom-centre anchored, 100 units up from the bottom edge.
  Button* MakeButton(const char* name, const char* handler, GameObject* parent = nullptr) {
    GameObject* go = scene.CreateObject(name, parent ? parent : panel);
    auto* r = go->AddComponent<UiRect>();
    // Anchor and pivot are both bottom centre, so the local y is the gap between the button and
    // the parent's lower edge.
    r->SetAnchor({0.5f, 0});
    r->pivot = {0.5f, 0};
    r->size = {400, 200};
    go->transform().SetLocalPosition({0, 100, 0});
    go->AddComponent<UiImage>();
    auto* b = go->AddComponent<Button>();
    b->handler = handler;
    // The target is the panel even if the button has another parent, because the panel is where
    // the Clicker sits.
    b->target = Ref<GameObject>(panel);
    return b;
  }
  void Frame() { scene.Frame(1.0 / 60); }
  // Press and release go into separate frames, so the UI system handles the press before it sees
  // the release.
  void Tap(Vec2 p) {
    Input::InjectTouchDown(0, p);
    Frame();
    Input::InjectTouchUp(0, p);
    Frame();
  }

  Scene scene;
  GameObject* canvasObj = nullptr;
  Canvas* canvas = nullptr;
  GameObject* panel = nullptr;
  Clicker* clicker = nullptr;
};

// Pixels are counted from the top left with y going down, while the canvas measures positions from
// the anchor upwards.
struct HitCase {
  int w, h;
  Vec2 pixel;
  bool hit;
};

// On 1280x720 the scale is 720/1920: the button spans x 565..715, y 607.5..682.5.
// On 720x1280 it is 1280/1920: x 226.7..493.3, y 1080..1213.3.
TEST_F(UiFrame, ButtonIsHitAtItsScaledRectOnLandscapeAndPortrait) {
  MakeButton("Start", "ButtonStartGame");
  // In landscape the button shrinks to 150x75 and its gap to 37.5, so it runs from 607.5 to 682.5.
  // Apart from the two centres, the points lie within four pixels of an edge, which catches a
  // small error in the scale or the anchor.
  const HitCase cases[] = {
      {1280, 720, {640, 645}, true},   {1280, 720, {567, 610}, true},
      {1280, 720, {713, 680}, true},   {1280, 720, {562, 645}, false},
      {1280, 720, {640, 604}, false},  {1280, 720, {718, 645}, false},
      {720, 1280, {360, 1146}, true},  {720, 1280, {228, 1082}, true},
      {720, 1280, {491, 1211}, true},  {720, 1280, {224, 1146}, false},
      {720, 1280, {360, 1216}, false}, {720, 1280, {360, 1077}, false},
  };
  for (const HitCase& c : cases) {
    SetScreen(c.w, c.h);
    // The counter keeps growing through the loop, so each case looks at the difference.
    const int before = clicker->starts;
    Tap(c.pixel);
    EXPECT_EQ(clicker->starts - before, c.hit ? 1 : 0)
        << c.w << "x" << c.h << " at " << c.pixel.x << "," << c.pixel.y;
  }
  SetScreen(720, 1280);
  // The width is 400 x 0.667 = 266.67, so the left edge is 360 - 133.33 = 226.67; the gap of 66.67
  // puts the bottom at 1213.33.
  auto rect = Ui::ScreenRectOf(*Ui::FindButtonByHandler(scene, "ButtonStartGame")->gameObject());
  ASSERT_TRUE(rect.has_value());
  EXPECT_NEAR(rect->min.x, 226.67f, 0.05f);
  EXPECT_NEAR(rect->max.y, 1213.33f, 0.05f);
}

TEST_F(UiFrame, ClickNeedsReleaseOverTheButtonAndNoCancel) {
  Button* b = MakeButton("Start", "ButtonStartGame");
  Input::InjectTouchDown(0, {640, 645});
  Frame();
  EXPECT_TRUE(b->pressed());
  EXPECT_EQ(clicker->starts, 0) << "nothing happens on the way down";
  // The finger leaves the button before it lifts, so the press must be dropped even though it
  // began on the button.
  Input::InjectTouchMove(0, {900, 300});
  Frame();
  Input::InjectTouchUp(0, {900, 300});
  Frame();
  EXPECT_EQ(clicker->starts, 0) << "released elsewhere";
  EXPECT_FALSE(b->pressed());

  Input::InjectTouchDown(0, {640, 645});
  Frame();
  // The position is still over the button, so only the phase separates this from a click.
  Input::InjectTouch(0, TouchPhase::Canceled, {640, 645});
  Frame();
  EXPECT_EQ(clicker->starts, 0) << "a cancelled touch clicks nothing";

  Input::InjectTouchDown(0, {900, 300});  // down elsewhere, up over the button
  Frame();
  Input::InjectTouchUp(0, {640, 645});
  Frame();
  EXPECT_EQ(clicker->starts, 0);
}

TEST_F(UiFrame, PanelOnTopBlocksTheButtonBeneath) {
  MakeButton("Start", "ButtonStartGame");
  // Created after the menu under the same canvas, so it lies on top of it.
  GameObject* over = scene.CreateObject("Settings", canvasObj);
  auto* r = over->AddComponent<UiRect>();
  r->anchorMin = {0, 0};
  r->anchorMax = {1, 1};
  r->size = {0, 0};
  UiImage* bg = over->AddComponent<UiImage>();
  // Its target is still the menu panel, so its clicks are counted in the Clicker's settings.
  Button* close = MakeButton("Close", "ButtonSetting", over);
  over->transform().SetLocalPosition({0, 0, 0});
  // Moved up to span 400 to 600 units. Left at 100 it would cover the start button, and the first
  // tap would hit it instead of the background.
  close->gameObject()->transform().SetLocalPosition({0, 400, 0});

  Tap({640, 645});
  EXPECT_EQ(clicker->starts, 0) << "the settings background takes the tap";
  // The middle of the close button is 500 units up, which at a scale of 0.375 is 187.5 pixels
  // above the bottom edge, or y = 532.5.
  Tap({640, 720 - 500 * 0.375f});
  EXPECT_EQ(clicker->settings, 1) << "the button on the top panel works";

  bg->raycastTarget = false;
  Tap({640, 645});
  EXPECT_EQ(clicker->starts, 1) << "a background that ignores hits lets taps through";

  over->SetActive(false);
  // Switched back on so that being hidden is the only reason for the tap to pass through.
  bg->raycastTarget = true;
  Tap({640, 645});
  EXPECT_EQ(clicker->starts, 2) << "a hidden panel blocks nothing";
}

TEST_F(UiFrame, MouseClickGoesThroughTheSamePath) {
  MakeButton("Start", "ButtonStartGame");
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 640;
  e.button.y = 645;
  Input::HandleEvent(e);
  Frame();
  // The event is used again with its button and position unchanged, so the release lands where the
  // press did.
  e.type = SDL_MOUSEBUTTONUP;
  Input::HandleEvent(e);
  Frame();
  EXPECT_EQ(clicker->starts, 1);
}

TEST_F(UiFrame, TapButtonByHandlerNameSkipsHiddenAndDisabledButtons) {
  Button* b = MakeButton("Start", "ButtonStartGame");
  // No frame runs between this and the count below, so the handler has to be called before
  // TapButton returns.
  EXPECT_TRUE(Ui::TapButton(scene, "ButtonStartGame"));
  EXPECT_EQ(clicker->starts, 1);
  EXPECT_FALSE(Ui::TapButton(scene, "ButtonNothing"));

  b->interactable = false;
  // The lookup passes over a button that is not interactable, so a null result does not mean that
  // no such button exists.
  EXPECT_EQ(Ui::FindButtonByHandler(scene, "ButtonStartGame"), nullptr);
  Tap({640, 645});
  EXPECT_EQ(clicker->starts, 1) << "a button that is not interactable ignores taps";
  // Restored first, so that the hidden parent is the only thing that can stop the next tap. The
  // button's own object is never deactivated.
  b->interactable = true;
  panel->SetActive(false);
  EXPECT_FALSE(Ui::TapButton(scene, "ButtonStartGame"));
  EXPECT_EQ(clicker->starts, 1);
}

TEST_F(UiFrame, ClickWithATargetGoneLogsAndCallsNothing) {
  Button* b = MakeButton("Start", "ButtonStartGame");
  GameObject* other = scene.CreateObject("Other");
  // The target exists but carries no Clicker, which is a different failure from the destroyed
  // target further down.
  b->target = Ref<GameObject>(other);
  Log::ClearCapture();
  EXPECT_FALSE(b->Click());
  EXPECT_TRUE(Log::Contains("Button: no handler \"ButtonStartGame\" on \"Other\""));
  scene.Destroy(other);
  // The frame gives the destruction time to take effect before the second click.
  Frame();
  EXPECT_FALSE(b->Click());
  EXPECT_EQ(clicker->starts, 0);
}

// ---- handler checks at load ----

std::string Message(const std::optional<LoadError>& e) { return e ? e->ToString() : ""; }

// Runs the three load stages in order and stops at the first error, since each one builds on the
// result of the one before. An empty result means all three passed.
std::optional<LoadError> LinkText(TemplateLibrary& lib, const std::string& json) {
  if (auto e = lib.AddTemplateText("Panel", json, "panel.json")) return e;
  if (auto e = lib.Link()) return e;
  return CheckButtonHandlers(lib);
}

TEST_F(UiFrame, HandlersAreCheckedWhenTemplatesLoad) {
  struct Case {
    const char* json;
    const char* error;  // empty: loads
    const char* where;
  };
  // The second case names no target, so the button's own object has to offer the handler. The
  // locations come in two forms: the loader reports a path into the JSON, such as
  // /children/0/components/0/handler, while the handler check reports object names, such as
  // Menu/Start/Button.
  const Case cases[] = {
      {R"({"name": "Menu", "components": [{"type": "Clicker"}], "children": [
          {"name": "Start", "components": [{"type": "UiRect"}, {"type": "Button", "target": ".",
            "handler": "ButtonStartGame"}]}]})",
       "", ""},
      {R"({"name": "Menu", "components": [{"type": "Clicker"},
          {"type": "Button", "handler": "ButtonSetting"}]})",
       "", ""},
      // A name no type registered: the loader stops at the field itself.
      {R"({"name": "Menu", "components": [{"type": "Clicker"}], "children": [
          {"name": "Start", "components": [{"type": "Button", "target": ".",
            "handler": "ButtonStartGam"}]}]})",
       "no button handler named \"ButtonStartGam\"", "/children/0/components/0/handler"},
      // A real handler, but the target has no component that offers it.
      {R"({"name": "Menu", "children": [{"name": "Start", "components": [
          {"type": "Button", "target": ".", "handler": "ButtonStartGame"}]}]})",
       "the object \"Menu\" has no component with the handler \"ButtonStartGame\"",
       "Menu/Start/Button"},
      {R"({"name": "Menu", "components": [{"type": "Button"}]})", "the button has no handler",
       "Menu/Button"},
  };
  for (const Case& c : cases) {
    // A new library for each case, because they all add a template under the name "Panel".
    TemplateLibrary lib;
    auto err = LinkText(lib, c.json);
    if (!*c.error) {
      EXPECT_FALSE(err.has_value()) << Message(err);
      continue;
    }
    ASSERT_TRUE(err.has_value()) << c.json;
    EXPECT_EQ(err->file, "panel.json");
    EXPECT_NE(err->message.find(c.error), std::string::npos) << err->ToString();
    EXPECT_EQ(err->where, c.where) << err->ToString();
  }
}

TEST_F(UiFrame, UnknownSpriteNamesFailTheLoad) {
  TemplateLibrary lib;
  auto added = lib.AddTemplateText("P", R"({"name": "P", "components": [
      {"type": "Sprite", "sprite": "no_such_sprite"}]})",
                                   "p.json");
  // Adding the template succeeds even with the unknown sprite; the name is reported only when the
  // library is linked.
  ASSERT_FALSE(added.has_value()) << Message(added);
  auto err = lib.Link();
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->where, "/components/0/sprite");
  EXPECT_NE(err->message.find("no_such_sprite"), std::string::npos) << err->message;
}

// The demo panel template: loads, instantiates under a canvas and works by touch.
TEST_F(UiFrame, DemoPanelTemplateWorksByTouchAndByName) {
  // Comes before the file is loaded, since the template refers to the panel's component and
  // handler by name.
  DemoPanel::Register();
  TemplateLibrary lib;
  auto added = lib.AddTemplateFile(std::filesystem::path(SWATHE_TEST_DIR) / "DemoPanel.json");
  ASSERT_FALSE(added.has_value()) << Message(added);
  auto linked = lib.Link();
  ASSERT_FALSE(linked.has_value()) << linked->ToString();
  ASSERT_EQ(CheckButtonHandlers(lib), std::nullopt);
  GameObject* go = scene.Instantiate(*lib.Find("DemoPanel"), canvasObj);
  DemoPanel* demo = go->GetComponent<DemoPanel>();
  ASSERT_NE(demo, nullptr);
  ASSERT_TRUE(demo->slider);
  EXPECT_FLOAT_EQ(demo->slider->value(), 0.25f);

  Button* b = Ui::FindButtonByHandler(scene, "ButtonDemo");
  ASSERT_NE(b, nullptr);
  auto rect = Ui::ScreenRectOf(*b->gameObject());
  ASSERT_TRUE(rect.has_value());
  // Twenty frames are a third of a second. The tween changes the panel's scale and with it the
  // button's rect, so the rect is read again afterwards and the tap goes to its settled centre.
  for (int i = 0; i < 20; ++i) Frame();  // let the pop tween settle
  rect = Ui::ScreenRectOf(*b->gameObject());
  Tap(rect->center());
  EXPECT_EQ(demo->taps, 1);
  EXPECT_EQ(demo->label->text, "Taps: 1");
  EXPECT_EQ(demo->icon->sprite.name(), "test_disc_2");
  // The release frame inside Tap has already run the handler, so the scale seen here belongs to
  // the restarted tween.
  EXPECT_LT(go->transform().localScale().x, 1.0f) << "the pop tween replays from its start";

  // Goes by name and needs no position, so the tween that is still running does not matter. The
  // two taps together take the slider from 0.25 to 0.5.
  EXPECT_TRUE(Ui::TapButton(scene, "ButtonDemo"));
  EXPECT_EQ(demo->taps, 2);
  EXPECT_FLOAT_EQ(demo->slider->value(), 0.5f);
}

}  // namespace
}  // namespace swathe
