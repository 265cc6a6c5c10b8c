// Test fixture: one hidden window with a real GL 3.3 context for the test
// process (SDL's offscreen driver and Mesa's software GL when there is no
// display), a fresh scene with a renderer per test, and pixel read-back.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/base/Log.hpp"
#include "platform/base/Screen.hpp"
#include "platform/render/Camera.hpp"
#include "platform/render/MeshRenderer.hpp"
#include "platform/render/RenderContext.hpp"
#include "platform/render/RenderSettings.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/render/Screenshot.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"

namespace swathe::test {

inline constexpr int kShotWidth = 320;
inline constexpr int kShotHeight = 180;

struct Rgb {
  int r, g, b;
};

class GlTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    if (context()) return;
    ContextOptions o;
    o.width = kShotWidth;
    o.height = kShotHeight;
    o.visible = false;
    o.resizable = false;
    o.samples = 0;  // exact colours at object edges are not what these tests look at
    std::string error;
    context() = RenderContext::Create(o, error).release();
    ASSERT_TRUE(context()) << error;
  }

 protected:
  void SetUp() override {
    ASSERT_TRUE(context());
    context()->MakeCurrent();
    context()->UpdateScreen();
    Log::ClearCapture();
    scene = std::make_unique<Scene>();
    renderer = scene->AddSystem<Renderer>(*scene);
    ASSERT_TRUE(renderer->ok());
  }
  void TearDown() override { scene.reset(); }

  // A camera at `pos` looking down +z unless turned.
  Camera* AddCamera(const Vec3& pos, const Vec3& euler = {0, 0, 0}, float fov = 60) {
    GameObject* g = scene->CreateObject("Camera");
    g->transform().SetLocalPosition(pos);
    g->transform().SetLocalEulerAngles(euler);
    Camera* c = g->AddComponent<Camera>();
    c->fieldOfView = fov;
    return c;
  }
  MeshRenderer* AddMesh(const char* mesh, const Vec3& pos, const Color& color, bool unlit = true,
                        const Vec3& scale = {1, 1, 1}) {
    GameObject* g = scene->CreateObject(mesh);
    g->transform().SetLocalPosition(pos);
    g->transform().SetLocalScale(scale);
    MeshRenderer* m = g->AddComponent<MeshRenderer>();
    m->mesh = mesh;
    m->color = color;
    m->unlit = unlit;
    // Fields set after AddComponent: re-enable so the renderer sees them.
    m->SetMesh(mesh);
    return m;
  }
  // Fixed, easy to recognise sky and fog for the tests that look at them.
  RenderSettings* AddTestSettings(float fogStart = 10, float fogEnd = 30) {
    RenderSettings* s = scene->CreateObject("Settings")->AddComponent<RenderSettings>();
    s->look.skyTop = {0, 0, 1, 1};
    s->look.skyHorizon = {1, 1, 1, 1};
    s->look.skyBottom = {0, 1, 0, 1};
    s->look.fogStart = fogStart;
    s->look.fogEnd = fogEnd;
    return s;
  }
  void Frame(double dt = 1.0 / 60.0) { scene->Frame(dt); }
  Image Shot() {
    Frame();
    return ReadFramebuffer(Screen::width(), Screen::height());
  }
  // Pixel at fractions of the image (0,0 top left).
  static Rgb At(const Image& img, float fx, float fy) {
    const int x = std::clamp(static_cast<int>(fx * img.width), 0, img.width - 1);
    const int y = std::clamp(static_cast<int>(fy * img.height), 0, img.height - 1);
    const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
    return {p[0], p[1], p[2]};
  }

  // The context lives until the process ends: tearing it down unloads Mesa's
  // driver, whose own small allocations would then read as leaks of an
  // unknown module.
  static RenderContext*& context() {
    static RenderContext* ctx = nullptr;
    return ctx;
  }

  std::unique_ptr<Scene> scene;
  Renderer* renderer = nullptr;
};

inline bool Near(const Rgb& a, const Rgb& b, int tol = 6) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

}  // namespace swathe::test
