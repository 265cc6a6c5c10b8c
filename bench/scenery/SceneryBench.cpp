// What the roadside scenery costs a race: lining a new segment with items, and
// the per-frame work of the items standing along the track. Both measured in a
// booted game with a race under way (the bot drives), so the scene, the pools
// and the physics world are as big as a player's.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/scene/Scene.hpp"
#include "support/Goals.hpp"
#include "support/RaceUnderWay.hpp"
#include "track/RotateSelf.hpp"
#include "track/SideObjectManager.hpp"
#include "track/WorldOtherSide.hpp"

namespace swathe {
namespace {

using Clock = std::chrono::steady_clock;

using bench::RaceUnderWay;

// The scenery's share of appending a segment: both sides of 60 units of track
// lined with items, as the streamer asks for every new segment.
void BM_SceneryForASegment(benchmark::State& state) {
  RaceUnderWay race(40);
  SideObjectManager* side = SideObjectManager::Instance.Get();
  if (!side) std::abort();
  Scene& scene = race.game->scene();
  double items = 0;
  for (auto _ : state) {
    const size_t before = side->gameObject()->childCount();
    const auto t0 = Clock::now();
    side->PlaceAlong(Vec3(0, -200, 1170), Vec3(0, -210, 1230));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    GameObject* node = side->gameObject();
    items = static_cast<double>(node->childCount() - before);
    while (node->childCount() > before) {
      GameObject* g = node->child(node->childCount() - 1);
      g->SetParent(nullptr, true);
      scene.Destroy(g);
    }
    race.game->Frame(1.0 / 60);
  }
  state.counters["items"] = items;
}
BENCHMARK(BM_SceneryForASegment)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// The scenery's share of a race frame: the per-frame hooks of every item and
// turning part standing along the track, as the scene's update pass runs them.
void BM_SceneryFrame(benchmark::State& state) {
  RaceUnderWay race(120);
  SideObjectManager* side = SideObjectManager::Instance.Get();
  if (!side) std::abort();
  std::vector<Component*> hooks;
  for (WorldOtherSide* w : side->gameObject()->GetComponentsInChildren<WorldOtherSide>())
    hooks.push_back(w);
  for (RotateSelf* r : side->gameObject()->GetComponentsInChildren<RotateSelf>())
    hooks.push_back(r);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (Component* c : hooks) c->Update();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  state.counters["items"] = static_cast<double>(hooks.size());
}
BENCHMARK(BM_SceneryFrame)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);

SWATHE_GOAL("roadside scenery for one segment", "BM_SceneryForASegment", "ms", 0.3);
SWATHE_GOAL("roadside scenery's share of a race frame", "BM_SceneryFrame", "ms", 0.05);

}  // namespace
}  // namespace swathe
