// The canvas drawn by the real renderer into SDL's offscreen driver and read back.
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/Screen.hpp"
#include "platform/render/Camera.hpp"
#include "platform/render/RenderContext.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/render/Screenshot.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/ui/UiSystem.hpp"

namespace swathe {
namespace {

struct Px {
  int r, g, b;
};

class UiDraw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (context()) return;
    ContextOptions o;
    o.width = 320;
    o.height = 180;
    o.visible = false;
    o.resizable = false;
    o.samples = 0;
    std::string error;
    context() = RenderContext::Create(o, error).release();
    ASSERT_TRUE(context()) << error;
  }
  // The context lives until the process ends: tearing it down unloads Mesa's
  // driver, whose own small allocations then read as leaks of an unknown module.
  static RenderContext*& context() {
    static RenderContext* ctx = nullptr;
    return ctx;
  }
  void SetUp() override {
    ASSERT_TRUE(context());
    context()->MakeCurrent();
    context()->UpdateScreen();
    scene = std::make_unique<Scene>();
    renderer = scene->AddSystem<Renderer>(*scene);
    ui = scene->AddSystem<UiSystem>(*scene);
    scene->CreateObject("Camera")->AddComponent<Camera>();
    GameObject* c = scene->CreateObject("Canvas");
    canvas = c->AddComponent<Canvas>();
    canvas->referenceResolution = {640, 360};  // half scale on a 320x180 target
    canvas->matchWidthOrHeight = 0;
  }
  void TearDown() override { scene.reset(); }

  GameObject* Widget(const char* name, Vec2 pos, Vec2 size) {
    GameObject* g = scene->CreateObject(name, canvas->gameObject());
    g->AddComponent<UiRect>()->size = size;
    g->transform().SetLocalPosition({pos.x, pos.y, 0});
    return g;
  }
  Px At(const swathe::Image& img, int x, int y) {
    const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
    return {p[0], p[1], p[2]};
  }

  std::unique_ptr<Scene> scene;
  Renderer* renderer = nullptr;
  UiSystem* ui = nullptr;
  Canvas* canvas = nullptr;
};

TEST_F(UiDraw, CanvasWidgetsAppearWhereTheLayoutPutsThem) {
  // A red rectangle 200x100 units left of centre: pixels 60..160 x 65..115.
  Widget("Red", {-100, 0}, {200, 100})->AddComponent<UiImage>()->color = Color{1, 0, 0, 1};
  // A green tinted circle right of centre, half transparent black label over nothing.
  auto* dot = Widget("Dot", {200, 0}, {100, 100})->AddComponent<Sprite>();
  dot->sprite = SpriteName("circle");
  dot->color = Color{0, 1, 0, 1};
  auto* text = Widget("Text", {0, 140}, {600, 60})->AddComponent<Label>();
  text->text = "WWWWWWWW";
  text->fontSize = 50;
  text->color = Color{1, 1, 0, 1};

  scene->Frame(1.0 / 60);
  const swathe::Image img = ReadFramebuffer(Screen::width(), Screen::height());
  ASSERT_EQ(img.width, 320);
  EXPECT_EQ(ui->lastDrawCalls(), 1) << "one canvas, one draw call";

  const Px red = At(img, 110, 90);
  EXPECT_GT(red.r, 240);
  EXPECT_LT(red.g, 15);
  const Px outside = At(img, 110, 60);
  EXPECT_FALSE(outside.r > 240 && outside.g < 15) << "nothing red above the rectangle";
  const Px dotCentre = At(img, 260, 90);
  EXPECT_GT(dotCentre.g, 240);
  EXPECT_LT(dotCentre.r, 15);
  const Px dotCorner = At(img, 237, 67);  // inside the rect, outside the circle
  EXPECT_FALSE(dotCorner.g > 240 && dotCorner.r < 15);

  // The label's row (y 5..35) holds yellow glyph pixels, the row below does not.
  int yellow = 0;
  for (int y = 5; y < 35; ++y)
    for (int x = 0; x < 320; ++x) {
      const Px p = At(img, x, y);
      yellow += p.r > 200 && p.g > 200 && p.b < 80;
    }
  EXPECT_GT(yellow, 200);

  // Hidden widgets draw nothing.
  canvas->gameObject()->SetActive(false);
  scene->Frame(1.0 / 60);
  const swathe::Image after = ReadFramebuffer(Screen::width(), Screen::height());
  const Px gone = At(after, 110, 90);
  EXPECT_FALSE(gone.r > 240 && gone.g < 15);
  EXPECT_EQ(ui->lastDrawCalls(), 0);
}

}  // namespace
}  // namespace swathe
