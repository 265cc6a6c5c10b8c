// Engine core costs: instantiating a big template, dispatching per-frame hooks,
// resuming routines.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/base/Log.hpp"
#include "platform/scene/Registry.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "platform/scene/Time.hpp"
#include "support/Goals.hpp"

namespace swathe {
namespace {

// Crop-like: a few fields, a reference to its child, no per-frame hook.
class BenchCrop : public Component {
 public:
  int kind = 0;
  float height = 1;
  Ref<GameObject> model;
  // These names are the keys used in GridTemplate's JSON, so a rename here has to be made there
  // too.
  void Fields(FieldVisitor& v) override {
    v("kind", kind);
    v("height", height);
    v("model", model);
  }
};

class BenchLeaf : public Component {
 public:
  Color tint;
  void Fields(FieldVisitor& v) override { v("tint", tint); }
};

class BenchUpdater : public Component {
 public:
  float acc = 0;
  // The body is a single addition, so BM_UpdateHooks mostly measures the cost of reaching the
  // hook, not work done inside it.
  void Update() override { acc += Time::deltaTime(); }
};

class BenchRoutines : public Component {
 public:
  int resumed = 0;
  // Suspends before its first increment and has no exit, so a started routine goes back to waiting
  // after each resume. That keeps the load of BM_Routines at the same 1,000 routines from frame to
  // frame.
  Routine Loop() {
    for (;;) {
      co_await NextFrame();
      ++resumed;
    }
  }
};

void RegisterBenchComponents() {
  ComponentRegistry::Register<BenchCrop>("BenchCrop");
  ComponentRegistry::Register<BenchLeaf>("BenchLeaf");
}

// A grid template: `crops` crop objects, each with a child; 2 x crops objects under a root.
const TemplateDef& GridTemplate(TemplateLibrary& lib, int crops) {
  const std::string name = "Grid" + std::to_string(crops);
  // The name carries the crop count, so a library that already holds this size returns its
  // definition without parsing again. The result refers to something lib holds, so lib has to
  // outlive it.
  if (const TemplateDef* d = lib.Find(name)) return *d;
  const int columns = 25;
  // Columns times rows gives the crop count: 1500 becomes 25 x 1 x 60, and 3000 becomes 25 x 1 x
  // 120. The division drops any remainder, so crops has to be a multiple of 25; 1510 would still
  // give 60 rows.
  const std::string json = R"({"children": [{"name": "Crop", "repeat": {"count": [)" +
                           std::to_string(columns) + ", 1, " + std::to_string(crops / columns) +
                           R"(], "step": [0.8, 0, 0.8]},
      "components": [{"type": "BenchCrop", "kind": 2, "height": 1.5, "model": "."}],
      "children": [{"name": "Model", "components": [{"type": "BenchLeaf", "tint": "#66cc33"}]}]}]})";
  auto err = lib.AddTemplateText(name, json, name + ".json");
  // Linking is tried once the text has been accepted. An error from either step ends the process,
  // since there would be no template to measure.
  if (!err) err = lib.Link();
  if (err) {
    Log::Error(err->ToString());
    std::abort();
  }
  return *lib.Find(name);
}

void BM_InstantiateTemplate(benchmark::State& state) {
  Log::SetStdout(false);
  // Comes before GridTemplate because the JSON there refers to both component types by their
  // registered names.
  RegisterBenchComponents();
  TemplateLibrary lib;
  const int crops = static_cast<int>(state.range(0));
  const TemplateDef& def = GridTemplate(lib, crops);
  Scene scene;
  for (auto _ : state) {
    GameObject* g = scene.Instantiate(def);
    benchmark::DoNotOptimize(g);
    // Destruction stays off the clock. It also removes the copy just made, so iterations don't
    // pile up objects in the scene.
    state.PauseTiming();
    scene.DestroyImmediate(g);
    state.ResumeTiming();
  }
  // The root is left out of the count, so 1500 crops with a child each report 3000.
  state.counters["objects"] = static_cast<double>(def.objects.size() - 1);
}
// 1,500 crops with a child each: a 3,000-object template; 3,000 crops: 6,000 objects.
BENCHMARK(BM_InstantiateTemplate)->Arg(1500)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_UpdateHooks(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < 10000; ++i) scene.CreateObject("u")->AddComponent<BenchUpdater>();
  // A few thousand objects without hooks, as a real scene has.
  for (int i = 0; i < 5000; ++i) scene.CreateObject("idle")->AddComponent<BenchLeaf>();
  // One untimed frame keeps first-frame work for the new components out of the measurement.
  scene.Frame(1.0 / 60);
  for (auto _ : state) scene.Frame(1.0 / 60);
}
BENCHMARK(BM_UpdateHooks)->Unit(benchmark::kMillisecond);

void BM_Routines(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < 1000; ++i) {
    auto* r = scene.CreateObject("r")->AddComponent<BenchRoutines>();
    r->StartRoutine(r->Loop());
  }
  scene.Frame(1.0 / 60);
  for (auto _ : state) scene.Frame(1.0 / 60);
}
BENCHMARK(BM_Routines)->Unit(benchmark::kMillisecond);

// The second argument has to equal the name BenchMain builds from the function name, a slash and
// the argument. With any other spelling the goal is reported as not run.
SWATHE_GOAL("instantiate a 3,000-object template", "BM_InstantiateTemplate/1500", "ms", 2.0);
SWATHE_FIGURE("instantiate a 6,000-object template", "BM_InstantiateTemplate/3000", "ms");
SWATHE_GOAL("frame with 10,000 per-frame hooks", "BM_UpdateHooks", "ms", 0.2);
SWATHE_GOAL("frame resuming 1,000 routines", "BM_Routines", "ms", 0.1);

}  // namespace
}  // namespace swathe
