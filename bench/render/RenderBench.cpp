// Renderer costs on a field of 15,000 crops, all in view, seen by a camera
// that moves down the track every frame (as in a race): the draw calls per
// frame, the renderer's own CPU time (its code and buffer uploads; the clear
// and draw calls excluded, since with software GL they do the rasterising a
// GPU would do on its own), and a whole 1280x720 frame on whatever GL the
// machine has (Mesa's software rasteriser here).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

// The whole frame, drawing included, until the pixels are done, at a scene
// quality: multisampling samples and render scale percent (as the settings).
void BM_CropFieldFrame720p(benchmark::State& state) {
  CropField field;
  if (!field.BuildOrSkip(state)) return;
  Renderer::SetQuality({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
  int frame = 0;
  for (auto _ : state) {
    field.Step(++frame);
    glFinish();
  }
  const RenderStats& s = field.renderer->stats();
  state.counters["instances"] = s.meshInstances;
  state.counters["msaa"] = s.sceneSamples;
  state.counters["scene_width"] = s.sceneWidth;
  Renderer::SetQuality({});
}
BENCHMARK(BM_CropFieldFrame720p)
    ->Args({0, 100})
    ->Args({4, 100})
    ->Args({0, 50})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

long ResidentMegabytes() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Frames as the window runs them: drawn and swapped with nothing waiting for
// the rasteriser. A software GL queues each frame's binned scenes, so the
// memory this holds is what the renderer's frame pacing allows (the
// process's peak, and how much it grew over the frames).
void BM_CropFieldUnsyncedFrames(benchmark::State& state) {
  CropField field;
  if (!field.BuildOrSkip(state)) return;
  const long before = ResidentMegabytes();
  long most = before;
  int frame = 0;
  for (auto _ : state) {
    field.Step(++frame);
    field.context->Swap();
    most = std::max(most, ResidentMegabytes());
  }
  glFinish();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["growth_mb"] = static_cast<double>(most - before);
}
BENCHMARK(BM_CropFieldUnsyncedFrames)->Unit(benchmark::kMillisecond)->Iterations(120);

SWATHE_GOAL("crop field draw calls", "BM_CropField", "calls", 64, "draw_calls");
SWATHE_GOAL("renderer CPU time per frame, 15,000 crops", "BM_CropField", "ms", 1.0, "");
SWATHE_FIGURE("renderer CPU time per frame, 15,000 crops all moved", "BM_CropFieldAllMoving", "ms",
              0, "");
SWATHE_FIGURE("renderer CPU time per frame, 15,000 crops, 15 cut each frame", "BM_CropFieldCutting",
              "ms");
SWATHE_FIGURE("1280x720 crop field frame, software GL, no MSAA", "BM_CropFieldFrame720p/0/100",
              "ms", 0, "");
SWATHE_FIGURE("1280x720 crop field frame, software GL, 4x MSAA", "BM_CropFieldFrame720p/4/100",
              "ms", 0, "");
SWATHE_FIGURE("1280x720 crop field frame, software GL, 50 % render scale",
              "BM_CropFieldFrame720p/0/50", "ms", 0, "");
SWATHE_GOAL("1280x720 crop field, 120 unsynchronised frames: peak memory of the process",
            "BM_CropFieldUnsyncedFrames", "MB", 400, "peak_rss_mb");
SWATHE_FIGURE("1280x720 crop field, 120 unsynchronised frames: memory growth",
              "BM_CropFieldUnsyncedFrames", "MB", 0, "growth_mb");

}  // namespace
}  // namespace swathe
