// Renderer costs on a field of 15,000 crops, all in view, seen by a camera
// that moves down the track every frame (as in a race): the draw calls per
// frame, the renderer's own CPU time (its code and buffer uploads; the clear
// and draw calls excluded, since with software GL they do the rasterising a
// GPU would do on its own), and a whole 1280x720 frame on whatever GL the
// machine has (Mesa's software rasteriser here).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "art/GameArt.hpp"
#include "platform/base/Log.hpp"
#include "platform/base/Screen.hpp"
#include "platform/render/Camera.hpp"
#include "platform/render/Gl.hpp"
#include "platform/render/MeshRenderer.hpp"
#include "platform/render/RenderContext.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"
#include "support/Goals.hpp"

namespace swathe {
namespace {

constexpr int kCrops = 15000;

struct CropField {
  std::unique_ptr<RenderContext> context;
  std::unique_ptr<Scene> scene;
  Renderer* renderer = nullptr;
  Camera* camera = nullptr;

  bool Build(int samples) {
    RegisterGameArt();
    ContextOptions o;
    o.width = 1280;
    o.height = 720;
    o.visible = false;
    o.resizable = false;
    o.samples = samples;
    std::string error;
    context = RenderContext::Create(o, error);
    if (!context) {
      std::fprintf(stderr, "no GL context: %s\n", error.c_str());
      return false;
    }
    scene = std::make_unique<Scene>();
    renderer = scene->AddSystem<Renderer>(*scene);
    GameObject* cam = scene->CreateObject("Camera");
    cam->transform().SetLocalPosition({0, 12, -15});
    cam->transform().SetLocalEulerAngles({25, 0, 0});
    camera = cam->AddComponent<Camera>();
    GameObject* ground = scene->CreateObject("Ground");
    ground->transform().SetLocalPosition({0, 0, 90});
    ground->transform().SetLocalScale({30, 1, 200});
    MeshRenderer* g = ground->AddComponent<MeshRenderer>();
    g->SetMesh("plane");
    g->SetColor({0.55f, 0.8f, 0.3f, 1});
    // 40 crops a row, 375 rows: six kinds, two looks each, as a track of mixed segments.
    const char* kinds[] = {"grass", "flower", "rice", "bluegrass", "cactus", "sunflower"};
    GameObject* field = scene->CreateObject("Field");
    for (int i = 0; i < kCrops; ++i) {
      const int row = i / 40, col = i % 40;
      GameObject* c = scene->CreateObject("Crop", field);
      c->transform().SetLocalPosition({-9.75f + col * 0.5f, 0, row * 0.5f});
      c->transform().SetLocalEulerAngles({0, static_cast<float>((i * 37) % 360), 0});
      MeshRenderer* m = c->AddComponent<MeshRenderer>();
      const std::string look = (row / 8) % 2 ? "_b" : "_a";
      m->SetMesh(std::string(kinds[(row / 64) % 6]) + look);
    }
    scene->Frame(1.0 / 60);  // first frame computes every world pose once
    glFinish();
    return true;
  }

  // Builds the field, or marks the benchmark skipped when there is no GL.
  bool BuildOrSkip(benchmark::State& state, int samples = 0) {
    Log::SetStdout(false);
    if (Build(samples)) return true;
    state.SkipWithError("no GL context");
    return false;
  }

  void Step(int frame) {
    // Down the track, a little each frame: everything stays in view.
    camera->transform().SetLocalPosition({0, 12, -15 + 0.01f * static_cast<float>(frame % 200)});
    scene->Frame(1.0 / 60);
  }

  ~CropField() {
    scene.reset();
    context.reset();
  }
};

void BM_CropField(benchmark::State& state) {
  CropField field;
  if (!field.BuildOrSkip(state)) return;
  int frame = 0;
  for (auto _ : state) {
    field.Step(++frame);
    state.SetIterationTime(field.renderer->stats().cpuSeconds);
    glFinish();  // the software rasteriser's work is not the renderer's CPU time
  }
  const RenderStats& s = field.renderer->stats();
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["instances"] = s.meshInstances;
  state.counters["culled"] = s.culled;
  state.counters["uploads"] = s.uploads;
  state.counters["draw_ms"] = s.drawSeconds * 1e3;
}
// A fixed count: in manual time the rasteriser's frames would not count toward a minimum time.
BENCHMARK(BM_CropField)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The worst case: every crop moved since the last frame, so every world pose
// is recomputed and every instance sent again. Moving them is the game's
// work and is not counted.
void BM_CropFieldAllMoving(benchmark::State& state) {
  CropField field;
  if (!field.BuildOrSkip(state)) return;
  GameObject* crops = field.scene->Find("Field");
  int frame = 0;
  for (auto _ : state) {
    const float sway = 0.01f * static_cast<float>(++frame % 2);
    for (size_t i = 0; i < crops->childCount(); ++i) {
      Transform& t = crops->child(i)->transform();
      const Vec3 p = t.localPosition();
      t.SetLocalPosition({p.x, sway, p.z});
    }
    field.Step(frame);
    state.SetIterationTime(field.renderer->stats().cpuSeconds);
    glFinish();
  }
  state.counters["uploads"] = field.renderer->stats().uploads;
  state.counters["instances"] = field.renderer->stats().meshInstances;
}
BENCHMARK(BM_CropFieldAllMoving)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A race cuts a row's worth of crops most frames: the renderers that go must
// not send every other crop to the GPU again.
void BM_CropFieldCutting(benchmark::State& state) {
  CropField field;
  if (!field.BuildOrSkip(state)) return;
  GameObject* crops = field.scene->Find("Field");
  size_t next = 0;
  int frame = 0;
  int uploads = 0;
  for (auto _ : state) {
    for (int k = 0; k < 15 && next < crops->childCount(); ++k)
      crops->child(next++)->SetActive(false);
    field.Step(++frame);
    state.SetIterationTime(field.renderer->stats().cpuSeconds);
    uploads = field.renderer->stats().uploads;
    glFinish();
  }
  state.counters["uploads"] = uploads;
}
BENCHMARK(BM_CropFieldCutting)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The whole frame, drawing included, until the pixels are done.
void BM_CropFieldFrame720p(benchmark::State& state) {
  CropField field;
  if (!field.BuildOrSkip(state, static_cast<int>(state.range(0)))) return;
  int frame = 0;
  for (auto _ : state) {
    field.Step(++frame);
    glFinish();
  }
  state.counters["instances"] = field.renderer->stats().meshInstances;
  state.counters["msaa"] = static_cast<double>(field.context->samples());
}
BENCHMARK(BM_CropFieldFrame720p)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(10);

SWATHE_GOAL("crop field draw calls", "BM_CropField", "calls", 64, "draw_calls");
SWATHE_GOAL("renderer CPU time per frame, 15,000 crops", "BM_CropField", "ms", 1.0, "");
SWATHE_FIGURE("renderer CPU time per frame, 15,000 crops all moved", "BM_CropFieldAllMoving", "ms",
              0, "");
SWATHE_FIGURE("renderer CPU time per frame, 15,000 crops, 15 cut each frame", "BM_CropFieldCutting",
              "ms");
SWATHE_FIGURE("1280x720 crop field frame, software GL, no MSAA", "BM_CropFieldFrame720p/0", "ms", 0,
              "");
SWATHE_FIGURE("1280x720 crop field frame, software GL, 4x MSAA", "BM_CropFieldFrame720p/4", "ms", 0,
              "");

}  // namespace
}  // namespace swathe
