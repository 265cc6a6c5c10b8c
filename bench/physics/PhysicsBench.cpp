// Physics costs on a track-sized world: ten 60-unit segments of crop rows
// (15,000 static trigger boxes), six cars with cutter triggers driven through
// them by MovePosition at 20 units/s, 60 raycasts per step; and the cost of a
// segment's 1,500 crops joining and leaving the world.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/base/Log.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/scene/Registry.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "support/Goals.hpp"

namespace swathe {
namespace {

// Builds a descending track with cars on it, then times either a frame of that world or one
// segment joining or leaving it. Each benchmark starts by constructing a TrackWorld, which
// registers the component types, loads the segment template that names them, fills the scene and
// runs it for a second. From then on the scene's Frame drives the cars through FixedUpdate, and
// their cutters raise trigger entries on the crops. The segment benchmarks work just past the
// track's end and call Flush inside the timed span, so batched physics work is charged to the
// change that caused it.
constexpr float kStep = 0.02f;
constexpr int kSegments = 10;
constexpr float kSegmentLength = 60;
// The slope is also written by hand in the template: atan(10 / 60) is about 9.46 degrees, the
// ground box's rotation. Change this or the segment length and that angle must follow.
constexpr float kSegmentDrop = 10;

// Crop-like: counts cutter entries, nothing per frame.
class BenchCrop : public Component {
 public:
  int cuts = 0;
  void OnTriggerEnter(Collider& other) override {
    // The car's body box runs through the crops too, but it is tagged AIPlayer, so the tag test
    // keeps it out of the count.
    if (other.CompareTag("CarCut")) ++cuts;
  }
};

// Track height under a point (the segments descend 10 units per 60).
float GroundY(float z) { return -z * kSegmentDrop / kSegmentLength; }

// Drives forward with MovePosition and casts ten rays per step: the levelling
// ray, a six-ray fan ahead, two side rays and a ground probe.
class BenchDriver : public Component {
 public:
  // Set by TrackWorld after the component is added and before the first frame, since FixedUpdate
  // reads it.
  LayerMask plane;
  int hits = 0;
  void FixedUpdate() override {
    Rigidbody* rb = GetComponent<Rigidbody>();
    Vec3 p = transform().position();
    // The track is 600 units long, so a car past z = 590 goes back to z = 5 before it can drive
    // off the end. This lets the benchmark run for any number of iterations.
    if (p.z > kSegments * kSegmentLength - 10) {
      p = Vec3(p.x, GroundY(5) + 0.6f, 5);
      transform().SetPosition(p);
      // Drops the speed gained before the jump, so the car does not carry it into its new place.
      rb->SetVelocity(Vec3(0));
    }
    // One step covers 20 * 0.02 = 0.4 units, so a car meets a new crop row about every second
    // step. After a wrap, p is already the new place and the car heads for z = 5.4.
    rb->MovePosition(p + Vec3(0, 0, 20 * kStep));
    const Vec3 eye = p + Vec3(0, 1.4f, 0);
    RaycastHit hit;
    hits += Physics::Raycast(eye, {0, -1, 0}, 20, plane, &hit);
    hits += Physics::Raycast(eye, {0, -1, 0}, 20, Physics::AllLayers(), &hit);
    const float fan[6] = {25, -25, 7, -7, 90, -90};
    for (float deg : fan) {
      const Quat turn = EulerDegrees(0, deg, 0);
      // The two sideways rays reach 3 units and the four forward ones 10. Comparing floats with ==
      // is exact here because the angles are small whole numbers.
      hits += Physics::Raycast(eye, turn * Vec3(0, 0, 1), deg == 90 || deg == -90 ? 3 : 10,
                               Physics::AllLayers(), &hit);
    }
    hits += Physics::Raycast(eye + Vec3(0.8f, 0, 0), {0, -1, 0}, 5, plane, &hit);
    hits += Physics::Raycast(eye - Vec3(0.8f, 0, 0), {0, -1, 0}, 5, plane, &hit);
  }
};

// Given to both the template library and the scene settings, so that "Plane" means the same layer
// in each. The order matters as well as the names.
const std::vector<std::string>& Layers() {
  static const std::vector<std::string> layers = {
      "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "", "Plane"};
  return layers;
}

// One segment: a sloped ground box and 75 rows of 20 crop trigger boxes.
const TemplateDef& SegmentTemplate(TemplateLibrary& lib) {
  // The first call on a library parses the text; later calls return the stored definition. The
  // reference belongs to lib and must not outlive it.
  if (const TemplateDef* d = lib.Find("BenchSegment")) return *d;
  lib.SetLayers(Layers());
  const float rowStep = 0.8f;
  // Each row sits 0.8 * 10 / 60 = 0.133 lower than the one before, which keeps the crops on the
  // slope.
  const float rowDrop = rowStep * kSegmentDrop / kSegmentLength;
  // The ground box is 1 thick, so its centre lies 0.5 below the mid-segment height of -5, and its
  // length of 61 covers the 60.8 units measured along the slope. The first row, at z = 0.4, has
  // ground at -0.067; adding half a crop's height of 0.4 gives 0.333. The 75 rows at 0.8 fill
  // exactly 60 units.
  const std::string json = R"({"name": "Segment", "children": [
      {"name": "Ground", "layer": "Plane", "position": [0, -5.5, 30], "rotation": [9.46, 0, 0],
       "components": [{"type": "BoxCollider", "size": [22, 1, 61]}]},
      {"name": "Row", "repeat": {"count": [1, 1, 75], "step": [0, )" +
                           std::to_string(-rowDrop) + R"(, 0.8]}, "position": [0, 0.333, 0.4],
       "children": [{"name": "Crop", "repeat": {"count": 20, "step": [1, 0, 0]}, "position": [-9.5, 0, 0],
         "components": [{"type": "BoxCollider", "isTrigger": true, "size": [0.5, 0.8, 0.5]},
                        {"type": "BenchCrop"}]}]}]})";
  auto err = lib.AddTemplateText("BenchSegment", json, "BenchSegment.json");
  if (!err) err = lib.Link();
  if (err) {
    Log::Error(err->ToString());
    std::abort();
  }
  return *lib.Find("BenchSegment");
}

// Members are destroyed in reverse order, so the scene goes before the library whose template
// filled it. The raw pointers refer to things made through the scene and free nothing.
struct TrackWorld {
  TemplateLibrary lib;
  std::unique_ptr<Scene> scene;
  PhysicsWorld* physics = nullptr;
  std::vector<BenchDriver*> drivers;

  TrackWorld() {
    Log::SetStdout(false);
    RegisterPhysicsComponents();
    ComponentRegistry::Register<BenchCrop>("BenchCrop");
    const TemplateDef& segment = SegmentTemplate(lib);
    scene = std::make_unique<Scene>();
    SceneSettings s;
    s.physicsStep = kStep;
    s.layers = Layers();
    scene->ApplySettings(s);
    physics = scene->AddSystem<PhysicsWorld>(*scene);
    for (int i = 0; i < kSegments; ++i) {
      const float z = kSegmentLength * static_cast<float>(i);
      scene->Instantiate(segment, Vec3(0, GroundY(z), z), Quat(1, 0, 0, 0));
    }
    for (int i = 0; i < 6; ++i) {
      // Lanes run from x = -7.5 to 7.5, 3 apart, so the 2-wide cutters never share a crop column's
      // space. Starting z is staggered from 5 to 40.
      const float x = -7.5f + 3.0f * static_cast<float>(i);
      const float z = 5 + 7.0f * static_cast<float>(i);
      GameObject* car = scene->CreateObject("Player" + std::to_string(i));
      car->SetTag("AIPlayer");
      // The body box's underside is level with the car's origin. On this slope the ground under
      // its rear end is 0.25 higher, so starting 0.6 up still leaves it clear.
      car->transform().SetPosition({x, GroundY(z) + 0.6f, z});
      auto* body = car->AddComponent<BoxCollider>();
      body->SetSize({1.6f, 1, 3});
      body->SetCenter({0, 0.5f, 0});
      auto* rb = car->AddComponent<Rigidbody>();
      rb->SetMass(1000);
      for (int axis = 0; axis < 3; ++axis) rb->SetFreezeRotation(axis, true);
      GameObject* cutter = scene->CreateObject("Cutter", car);
      cutter->SetTag("CarCut");
      // The blade is 0.8 deep, so it spans 1.5 to 2.3 ahead of the car's origin and begins just
      // where the 3-long body ends.
      cutter->transform().SetLocalPosition({0, 0.3f, 1.9f});
      auto* blade = cutter->AddComponent<BoxCollider>();
      blade->SetSize({2, 0.6f, 0.8f});
      blade->SetTrigger(true);
      auto* driver = car->AddComponent<BenchDriver>();
      driver->plane = LayerMaskFor(scene->settings(), "Plane");
      drivers.push_back(driver);
    }
    // Settle: the cars land on the track and start cutting.
    for (int i = 0; i < 50; ++i) scene->Frame(kStep);
  }
};

void BM_TrackStep(benchmark::State& state) {
  TrackWorld w;
  // Read after the constructor's settling frames, so the difference taken below covers the
  // measured frames alone.
  const uint64_t steps0 = w.physics->stepCount();
  size_t pairs = 0;
  for (auto _ : state) {
    w.scene->Frame(kStep);
    pairs += w.physics->contactPairCount();
  }
  const double steps = static_cast<double>(w.physics->stepCount() - steps0);
  state.counters["steps_per_frame"] = steps / static_cast<double>(state.iterations());
  state.counters["pairs"] = static_cast<double>(pairs) / static_cast<double>(state.iterations());
  // The world built above holds 15,022 box colliders: 10 grounds, 15,000 crops, 6 bodies and 6
  // cutters.
  state.counters["colliders"] = static_cast<double>(w.physics->colliderCount());
}
BENCHMARK(BM_TrackStep)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// One segment's crops instantiated ahead of the track (then destroyed, untimed).
void BM_AddSegment(benchmark::State& state) {
  TrackWorld w;
  const TemplateDef& segment = SegmentTemplate(w.lib);
  // z = 600, where the last segment ends; the cars turn back at 590.
  const float z = kSegmentLength * kSegments;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    GameObject* g = w.scene->Instantiate(segment, Vec3(0, GroundY(z), z), Quat(1, 0, 0, 0));
    // Without this the clock could stop while the colliders' batched work is still waiting.
    w.physics->Flush();
    const auto t1 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    w.scene->DestroyImmediate(g);
    // Runs a step after the removal, so the next iteration starts from the ten-segment track
    // again.
    w.scene->Frame(kStep);
  }
}
BENCHMARK(BM_AddSegment)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same segment destroyed (its 1,500 crops leave the world).
void BM_RemoveSegment(benchmark::State& state) {
  TrackWorld w;
  const TemplateDef& segment = SegmentTemplate(w.lib);
  const float z = kSegmentLength * kSegments;
  for (auto _ : state) {
    GameObject* g = w.scene->Instantiate(segment, Vec3(0, GroundY(z), z), Quat(1, 0, 0, 0));
    // Lets the new crops join the world before the clock starts, so the timed part is their
    // removal alone.
    w.scene->Frame(kStep);
    const auto t0 = Clock::now();
    w.scene->DestroyImmediate(g);
    w.physics->Flush();
    const auto t1 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1));
  }
}
BENCHMARK(BM_RemoveSegment)->UseManualTime()->Unit(benchmark::kMillisecond);

// Physics share of the above: a built segment switched on or off, so no
// objects are made or freed ("activity_ms" is the activation walk alone,
// before the batched Bullet work).
void ToggleSegment(benchmark::State& state, bool on) {
  TrackWorld w;
  const TemplateDef& segment = SegmentTemplate(w.lib);
  const float z = kSegmentLength * kSegments;
  GameObject* g = w.scene->Instantiate(segment, Vec3(0, GroundY(z), z), Quat(1, 0, 0, 0));
  double walk = 0;
  for (auto _ : state) {
    // Puts the segment in the opposite state first, then flushes and steps, so the timed call is a
    // real change each time. When timing deactivation, the first pass finds the segment already
    // active.
    g->SetActive(!on);
    w.physics->Flush();
    w.scene->Frame(kStep);
    const auto t0 = Clock::now();
    g->SetActive(on);
    const auto tm = Clock::now();
    w.physics->Flush();
    const auto t1 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    // Summed over all iterations and later averaged, with 1e3 turning seconds into milliseconds.
    walk += Seconds(t0, tm);
  }
  state.counters["activity_ms"] = 1e3 * walk / static_cast<double>(state.iterations());
}
void BM_ActivateSegment(benchmark::State& state) { ToggleSegment(state, true); }
void BM_DeactivateSegment(benchmark::State& state) { ToggleSegment(state, false); }
BENCHMARK(BM_ActivateSegment)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeactivateSegment)->UseManualTime()->Unit(benchmark::kMillisecond);

SWATHE_GOAL("physics step, 15k triggers + 6 bodies + 60 rays", "BM_TrackStep", "ms", 0.5);
SWATHE_GOAL("add 1,500 static trigger colliders (instantiate a segment)", "BM_AddSegment", "ms",
            1.0);
SWATHE_GOAL("remove 1,500 static trigger colliders (destroy a segment)", "BM_RemoveSegment", "ms",
            1.0);
SWATHE_FIGURE("activate a built segment (1,500 triggers join)", "BM_ActivateSegment", "ms");
SWATHE_FIGURE("deactivate a built segment (1,500 triggers leave)", "BM_DeactivateSegment", "ms");
// The benchmark and counter names are plain strings that repeat those used above, so rename both
// together.
SWATHE_FIGURE("contact pairs per step on the track", "BM_TrackStep", "pairs", 0, "pairs");

}  // namespace
}  // namespace swathe
