// What the roadside scenery costs a race: lining a new segment with items, and
// the per-frame work of the items standing along the track. Both measured in a
// booted game with a race under way (the bot drives), so the scene, the pools
// and the physics world are as big as a player's.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/App.hpp"
#include "app/RaceSession.hpp"
#include "core/GameManager.hpp"
#include "platform/base/Log.hpp"
#include "platform/scene/Scene.hpp"
#include "support/Goals.hpp"
#include "track/RotateSelf.hpp"
#include "track/SideObjectManager.hpp"
#include "track/WorldOtherSide.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {
namespace {

using Clock = std::chrono::steady_clock;

// A game booted headless with the bot, on a data directory of its own, run
// into a race until the player is `z` down the track.
struct RaceUnderWay {
  explicit RaceUnderWay(float z) {
    Log::SetStdout(false);
    std::string tmpl = (std::filesystem::temp_directory_path() / "swathe-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    dataDir = tmpl;
    Options o;
    o.mode = RunMode::Headless;
    o.autoplay = true;
    o.races = 1;
    o.dataDir = dataDir;
    o.assetsDir = SWATHE_BENCH_ASSETS;
    std::string error;
    session = RaceSession::Create(o, error);
    game = session ? Game::Boot(o, error) : nullptr;
    if (!game) {
      std::fprintf(stderr, "scenery bench: %s\n", error.c_str());
      std::abort();
    }
    for (; frame < 60 * 60; ++frame) {
      Step();
      GameManager* gm = GameManager::Instance;
      if (gm && gm->mGameState == E_GameState::RunGame && gm->mPlayer &&
          gm->mPlayer->transform().position().z > z)
        return;
    }
    std::abort();
  }
  ~RaceUnderWay() {
    game.reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }
  void Step() {
    session->BeforeFrame(*game, frame);
    game->Frame(1.0 / 60);
    session->AfterFrame(*game, frame);
  }
  std::filesystem::path dataDir;
  std::unique_ptr<RaceSession> session;
  std::unique_ptr<Game> game;
  int64_t frame = 0;
};

// The scenery's share of appending a segment: both sides of 60 units of track
// lined with items, as the streamer asks for every new segment.
void BM_SceneryForASegment(benchmark::State& state) {
  RaceUnderWay race(40);
  SideObjectManager* side = SideObjectManager::Instance;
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
  SideObjectManager* side = SideObjectManager::Instance;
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
