// UI costs per frame on the CPU: laying out and building the triangles of a
// HUD-sized canvas plus eight nameplates, and one hit test for a tap.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>
#include <string>

#include "art/GameArt.hpp"
#include "platform/base/Log.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/ui/UiLayout.hpp"
#include "platform/ui/UiSystem.hpp"
#include "platform/ui/Widgets.hpp"
#include "support/Goals.hpp"

namespace swathe {
namespace {

SWATHE_GOAL("ui_frame_cpu", "BM_UiBuildFrame", "ms", 1.0);
// The trailing 0 fills the bound, which is not compared for a figure.
SWATHE_FIGURE("ui_hit_test", "BM_UiHitTest", "us", 0);

// The position is relative to the parent, so moving a panel moves the widgets placed on it.
GameObject* Rect(Scene& s, const char* name, GameObject* parent, Vec2 pos, Vec2 size) {
  GameObject* g = s.CreateObject(name, parent);
  g->AddComponent<UiRect>()->size = size;
  g->transform().SetLocalPosition({pos.x, pos.y, 0});
  return g;
}

// Four panels of 30 widgets each (a background, labels, pictures, bars,
// buttons) on a portrait canvas, and eight nameplates in front of a camera.
struct HudScene {
  Scene scene;
  Canvas* canvas = nullptr;
  Canvas* plates = nullptr;
  FrameView view;

  HudScene() {
    // Registers the art before any widget below refers to a sprite by name.
    RegisterGameArt();
    GameObject* c = scene.CreateObject("Canvas");
    canvas = c->AddComponent<Canvas>();
    canvas->referenceResolution = {1080, 1920};
    // Panel centres fall at y = -600, -200, 200 and 600. With a height of 380 this leaves gaps of
    // 20 and keeps the panels inside the 1920-high reference canvas. The panel's own sprite plus
    // 10 labels, 12 icons, 2 bars and 5 buttons make the 30 widgets.
    for (int p = 0; p < 4; ++p) {
      GameObject* panel = Rect(scene, "Panel", c, {0, -600.0f + 400 * p}, {1000, 380});
      panel->AddComponent<Sprite>()->sprite = SpriteName("panel");
      for (int i = 0; i < 10; ++i) {
        auto* l =
            Rect(scene, "Label", panel, {-400.0f + 90 * i, 120}, {200, 60})->AddComponent<Label>();
        l->text = "Level " + std::to_string(i * 7);
        l->fontSize = 36;
      }
      // Twelve icons share eight sprites: i = 0 to 7 uses cutter_001 to cutter_008, then i = 8
      // starts again at cutter_001.
      for (int i = 0; i < 12; ++i) {
        Rect(scene, "Icon", panel, {-440.0f + 80 * i, 0}, {70, 70})
            ->AddComponent<Sprite>()
            ->sprite = SpriteName("cutter_00" + std::to_string(i % 8 + 1));
      }
      for (int i = 0; i < 2; ++i) {
        Rect(scene, "Bar", panel, {-250.0f + 500 * i, -80}, {420, 40})
            ->AddComponent<Slider>()
            ->SetValue(0.3f * (i + 1));
      }
      // Centres are 200 apart and buttons 180 wide, so neighbours don't overlap.
      for (int i = 0; i < 5; ++i) {
        GameObject* b = Rect(scene, "Button", panel, {-400.0f + 200 * i, -150}, {180, 70});
        b->AddComponent<Sprite>()->sprite = SpriteName("button");
        b->AddComponent<Button>()->handler = "ButtonBench";
      }
    }
    GameObject* w = scene.CreateObject("Plates");
    plates = w->AddComponent<Canvas>();
    plates->renderMode = CanvasMode::WorldSpace;
    for (int i = 0; i < 8; ++i) {
      GameObject* plate = scene.CreateObject("Plate", w);
      // Sizes below are in canvas units; this scale turns the 300 x 60 name into 3 x 0.6 world
      // units.
      plate->transform().SetLocalScale({0.01f, 0.01f, 0.01f});
      plate->transform().SetPosition({-6.0f + 1.5f * i, 1, 12});
      auto* l = Rect(scene, "Name", plate, {0, 0}, {300, 60})->AddComponent<Label>();
      l->text = "Player" + std::to_string(i);
      Rect(scene, "Face", plate, {-180, 0}, {60, 60})->AddComponent<Sprite>()->sprite =
          SpriteName("avatar_1");
    }
    // The size has to agree with the 1280 x 720 passed to LayoutCanvas and with the aspect ratio
    // of the projection. The camera looks along +z in a left-handed view, which puts the plates at
    // z = 12 in front of it.
    view.width = 1280;
    view.height = 720;
    view.hasCamera = true;
    view.view = glm::lookAtLH(Vec3(0, 2, 0), Vec3(0, 1, 10), Vec3(0, 1, 0));
    view.projection = glm::perspectiveLH_NO(glm::radians(60.0f), 1280.0f / 720.0f, 0.1f, 500.0f);
  }
};

void BM_UiBuildFrame(benchmark::State& state) {
  Log::SetStdout(false);
  HudScene hud;
  // Both buffers live outside the timed loop and are cleared per canvas. Clearing a vector keeps
  // its capacity, so later frames measure layout and building more than allocation.
  std::vector<UiNode> nodes;
  UiMesh mesh;
  size_t vertices = 0;
  for (auto _ : state) {
    // Reset per iteration so that the counter shows the vertices of one frame, summed over the
    // canvases, however many iterations run.
    vertices = 0;
    for (Canvas* c : Ui::Canvases(hud.scene)) {
      nodes.clear();
      mesh.vertices.clear();
      LayoutCanvas(*c, {1280, 720}, &hud.view, nodes);
      for (const UiNode& n : nodes) {
        // An object can carry several components, for example a button with its background sprite.
        // Those that are not widgets fail the cast and are skipped.
        for (const auto& comp : n.object->components()) {
          if (const auto* w = dynamic_cast<const Widget*>(comp.get())) w->Build(mesh, n);
        }
      }
      vertices += mesh.vertices.size();
      benchmark::DoNotOptimize(mesh.vertices.data());
    }
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_UiBuildFrame)->Unit(benchmark::kMillisecond);

void BM_UiHitTest(benchmark::State& state) {
  Log::SetStdout(false);
  // The scene is built before timing starts, so the loop measures the lookup alone. The result is
  // not checked; DoNotOptimize keeps the call from being dropped.
  HudScene hud;
  Button* hit = nullptr;
  for (auto _ : state) {
    hit = Ui::HitTestButton(hud.scene, {640, 600});
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_UiHitTest)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace swathe
