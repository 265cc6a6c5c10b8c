// Whole races, headless, with the bot and the four opponents: how much faster
// than real time they run, the slowest frame (the one that appends a segment
// with its crops included), memory over many races in one process, and the
// frame of a knock-out.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/App.hpp"
#include "app/RaceSession.hpp"
#include "core/GameManager.hpp"
#include "platform/base/Log.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "platform/physics/Collider.hpp"
#include "track/PlaneManager.hpp"
#include "support/Goals.hpp"
#include "vehicles/AIController.hpp"
#include "vehicles/PlayerAIManager.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {
namespace {

using Clock = std::chrono::steady_clock;

// Resident and peak memory of this process in MB.
double ProcStatusMb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024.0;
  }
  return 0;
}

struct RaceRun {
  double realSeconds = 0;
  double gameSeconds = 0;
  double slowestFrameMs = 0;      // of the frames of a running race
  double slowestAnyFrameMs = 0;   // the reset behind the loading cover included
  int races = 0;
};

// A game booted headless with the bot, on a data directory of its own.
struct BenchGame {
  explicit BenchGame(int races) {
    Log::SetStdout(false);
    std::string tmpl = (std::filesystem::temp_directory_path() / "swathe-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    dataDir = tmpl;
    Options o;
    o.mode = RunMode::Headless;
    o.autoplay = true;
    o.races = races;
    o.dataDir = dataDir;
    o.assetsDir = SWATHE_BENCH_ASSETS;
    std::string error;
    session = RaceSession::Create(o, error);
    game = session ? Game::Boot(o, error) : nullptr;
    if (!game) {
      std::fprintf(stderr, "race bench: %s\n", error.c_str());
      std::abort();
    }
  }
  ~BenchGame() {
    game.reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }
  std::filesystem::path dataDir;
  std::unique_ptr<RaceSession> session;
  std::unique_ptr<Game> game;
};

// Plays `races` bot races in one booted game.
RaceRun PlayRaces(int races, std::vector<double>* rssAfterRace = nullptr) {
  BenchGame bench(races);
  RaceSession* session = bench.session.get();
  Game* game = bench.game.get();
  RaceRun run;
  const auto start = Clock::now();
  int seen = 0;
  for (int64_t frame = 0; frame < 60LL * 600 * races; ++frame) {
    session->BeforeFrame(*game, frame);
    if (session->finished()) break;
    const bool racing =
        GameManager::Instance && GameManager::Instance->mGameState == E_GameState::RunGame;
    const auto t0 = Clock::now();
    game->Frame(1.0 / 60);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (racing) run.slowestFrameMs = std::max(run.slowestFrameMs, ms);
    run.slowestAnyFrameMs = std::max(run.slowestAnyFrameMs, ms);
    session->AfterFrame(*game, frame);
    if (rssAfterRace && session->racesEnded() > seen) {
      seen = session->racesEnded();
      rssAfterRace->push_back(ProcStatusMb("VmRSS:"));
    }
  }
  run.realSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.gameSeconds = game->scene().clock().time;
  run.races = session->racesEnded();
  return run;
}

void BM_BotRace(benchmark::State& state) {
  double speedup = 0, slowest = 0, slowestAny = 0;
  for (auto _ : state) {
    // Two races: the second one starts with the restart's reset, as players see it.
    const RaceRun r = PlayRaces(2);
    speedup = r.gameSeconds / std::max(r.realSeconds, 1e-9);
    slowest = r.slowestFrameMs;
    slowestAny = r.slowestAnyFrameMs;
  }
  state.counters["speedup"] = speedup;
  state.counters["slowest_frame_ms"] = slowest;
  state.counters["slowest_any_frame_ms"] = slowestAny;
}
BENCHMARK(BM_BotRace)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FiftyRaces(benchmark::State& state) {
  double peak = 0, growth = 0;
  for (auto _ : state) {
    std::vector<double> rss;
    PlayRaces(50, &rss);
    peak = ProcStatusMb("VmHWM:");
    // Growth per race after the first, from the first race's end to the last's.
    growth = rss.size() > 1 ? (rss.back() - rss.front()) / static_cast<double>(rss.size() - 1) : 0;
  }
  state.counters["peak_mb"] = peak;
  state.counters["growth_mb_per_race"] = growth;
}
BENCHMARK(BM_FiftyRaces)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

// Making segments on their own: an ordinary one and the finish one (the race
// makes them on two frames), in a booted game with a race under way (the
// pools, the vehicle and the segments already made are all there).
void BM_AppendTwoSegments(benchmark::State& state) {
  BenchGame bench(1);
  RaceSession* session = bench.session.get();
  Game* game = bench.game.get();
  // Into the race: the bot starts it from the menu.
  for (int64_t frame = 0; frame < 60 * 30; ++frame) {
    session->BeforeFrame(*game, frame);
    game->Frame(1.0 / 60);
    session->AfterFrame(*game, frame);
    if (GameManager::Instance && GameManager::Instance->mGameState == E_GameState::RunGame &&
        frame > 60 * 5)
      break;
  }
  Scene& scene = game->scene();
  const TemplateDef* ordinary = TemplateLibrary::Main().Find("PlaneMeadow");
  const TemplateDef* finish = TemplateLibrary::Main().Find("PlaneFinish");
  PlaneManager* planes = PlaneManager::Instance.Get();
  GameObject* anchor = planes ? planes->planeAnchor.Get() : nullptr;
  if (!ordinary || !finish || !anchor) std::abort();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    GameObject* a = scene.Instantiate(*ordinary, Vec3(0, -200, 1200), Quat(1, 0, 0, 0), anchor);
    GameObject* b = scene.Instantiate(*finish, Vec3(0, -210, 1260), Quat(1, 0, 0, 0), anchor);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    // Their colliders join the world on the next step, as in the race.
    game->Frame(1.0 / 60);
    scene.Destroy(a);
    scene.Destroy(b);
    game->Frame(1.0 / 60);
  }
}
BENCHMARK(BM_AppendTwoSegments)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The frame in which the player knocks an opponent out: the hurt burst, the
// replacement made and the slow motion started, in a race under way with its
// four opponents. Each knock-out is timed from the contact to the frame's end.
void BM_KnockOutFrame(benchmark::State& state) {
  BenchGame bench(1);
  RaceSession* session = bench.session.get();
  Game* game = bench.game.get();
  int64_t frame = 0;
  auto intoRace = [&] {
    for (int i = 0; i < 60 * 30; ++i, ++frame) {
      session->BeforeFrame(*game, frame);
      game->Frame(1.0 / 60);
      session->AfterFrame(*game, frame);
      GameManager* gm = GameManager::Instance.Get();
      if (gm && gm->mGameState == E_GameState::RunGame && gm->mPlayer &&
          gm->mPlayer->transform().position().z > 30)
        return;
    }
    std::abort();
  };
  intoRace();
  for (auto _ : state) {
    GameManager* gm = GameManager::Instance.Get();
    PlayerAIManager* roster = PlayerAIManager::Instance.Get();
    if (!gm || !roster || !gm->mPlayer) std::abort();
    Collider* playerBox = gm->mPlayer->GetComponent<Collider>();
    AIController* target = nullptr;
    for (const Ref<AIController>& ai : roster->playerAIs)
      if (ai && !ai->isDamage) target = ai.Get();
    if (!target || !playerBox) std::abort();
    // Beside the player, where contacts count.
    target->transform().SetPosition(gm->mPlayer->transform().position() + Vec3(2.5f, 0, 1));
    const auto t0 = Clock::now();
    target->OnTriggerEnter(*playerBox);
    game->Frame(1.0 / 60);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    ++frame;
    // Let the slow motion play out between knock-outs.
    for (int i = 0; i < 40; ++i, ++frame) game->Frame(1.0 / 60);
  }
}
BENCHMARK(BM_KnockOutFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

SWATHE_GOAL("headless bot race speed-up over real time", "BM_BotRace", "x", 300, "speedup", true);
SWATHE_GOAL("slowest frame of a headless race", "BM_BotRace", "ms", 3, "slowest_frame_ms");
SWATHE_GOAL("knock-out frame: hurt burst, replacement and slow motion", "BM_KnockOutFrame", "ms",
            1);
SWATHE_FIGURE("slowest frame including the restart behind the loading cover", "BM_BotRace", "ms", 0,
              "slowest_any_frame_ms");
SWATHE_FIGURE("make an ordinary and the finish segment", "BM_AppendTwoSegments", "ms");
SWATHE_GOAL("peak memory over 50 races", "BM_FiftyRaces", "MB", 200, "peak_mb");
SWATHE_GOAL("memory growth per race after the first", "BM_FiftyRaces", "MB", 1,
            "growth_mb_per_race");

}  // namespace
}  // namespace swathe
