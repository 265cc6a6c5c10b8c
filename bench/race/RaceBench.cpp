// Whole headless runs with the bot and the four opponents, every frame timed
// (launch excluded; segment appends, finishes, crashes, end panels and restart
// taps included), at the game's crop density and at four times it; how much
// faster than real time they run; memory over many races in one process; the
// frame of a knock-out; and a whole one-frame headless launch.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.hpp"
#include "app/RaceSession.hpp"
#include "core/GameManager.hpp"
#include "platform/base/Log.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "support/Goals.hpp"
#include "track/PlaneManager.hpp"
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

// Every frame of a run, launch excluded: the bot's input, the game's frame and
// the race bookkeeping after it, as a player's frame would hold them.
struct RaceRun {
  double realSeconds = 0;
  double gameSeconds = 0;          // the run's length on a player's clock (unscaled game time)
  std::vector<double> frameMs;     // whole frames, in order
  std::vector<double> raceLoopUs;  // the game's own frame, while a race runs
  double slowestRacingMs = 0;      // of the frames of a running race
  std::vector<double> restartMs;   // the frames that hold a restart tap (GameReset)
  std::vector<const char*> kinds;  // what each frame held (FrameKind)
  int races = 0;
};

// What a frame held, from the race state and the track before and after it.
const char* FrameKind(E_GameState before, E_GameState after, int segmentsBefore,
                      int segmentsAfter) {
  if (before == E_GameState::OverGame && after == E_GameState::ReadyGame) return "restart";
  if (before == E_GameState::RunGame && after == E_GameState::OverGame) return "race end";
  if (segmentsAfter > segmentsBefore) return segmentsAfter > 10 ? "finish append" : "append";
  if (before == E_GameState::ReadyGame && after == E_GameState::RunGame) return "race start";
  if (after == E_GameState::RunGame) return "racing";
  if (after == E_GameState::OverGame) return "end panel";
  return "ready";
}

// The slowest frames of a run with their kinds, for the bench's log.
void PrintSlowest(const char* name, const RaceRun& r, size_t count) {
  std::vector<size_t> order(r.frameMs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  count = std::min(count, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), order.end(),
                    [&r](size_t a, size_t b) { return r.frameMs[a] > r.frameMs[b]; });
  std::fprintf(stderr, "%s slowest frames:", name);
  for (size_t i = 0; i < count; ++i)
    std::fprintf(stderr, " %.2f ms %s (#%zu);", r.frameMs[order[i]], r.kinds[order[i]], order[i]);
  std::fprintf(stderr, "\n");
}

// A game booted headless with the bot, on a data directory of its own.
struct BenchGame {
  explicit BenchGame(int races, const std::string& assets = SWATHE_BENCH_ASSETS) {
    Log::SetStdout(false);
    std::string tmpl = (std::filesystem::temp_directory_path() / "swathe-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    dataDir = tmpl;
    Options o;
    o.mode = RunMode::Headless;
    o.sound = false;  // as --headless runs
    o.autoplay = true;
    o.races = races;
    o.dataDir = dataDir;
    o.assetsDir = assets;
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

// A copy of the game's assets with four times the crops in every row (the
// rows keep their width: the crops stand four times as close), made once.
const std::string& DenseAssets() {
  static const std::string dir = [] {
    namespace fs = std::filesystem;
    const fs::path out =
        fs::temp_directory_path() / ("swathe-bench-dense-" + std::to_string(getpid()));
    fs::remove_all(out);
    fs::copy(SWATHE_BENCH_ASSETS, out, fs::copy_options::recursive);
    int rows = 0;
    for (const auto& e : fs::recursive_directory_iterator(out / "templates")) {
      if (e.path().extension() != ".json") continue;
      std::ifstream in(e.path());
      nlohmann::ordered_json j = nlohmann::ordered_json::parse(in);
      bool changed = false;
      // A crop row's children: {"template": "Crop...", "repeat": {"count": n, "step": [dx, 0, 0]}}.
      std::function<void(nlohmann::ordered_json&)> walk = [&](nlohmann::ordered_json& o) {
        if (o.is_object()) {
          if (o.contains("template") && o["template"].is_string() &&
              o["template"].get<std::string>().rfind("Crop", 0) == 0 && o.contains("repeat") &&
              o["repeat"]["count"].is_number_integer()) {
            nlohmann::ordered_json& r = o["repeat"];
            r["count"] = r["count"].get<int>() * 4;
            for (auto& v : r["step"]) v = v.get<double>() / 4;
            changed = true;
            ++rows;
          }
          for (auto& [k, v] : o.items()) walk(v);
        } else if (o.is_array()) {
          for (auto& v : o) walk(v);
        }
      };
      walk(j);
      if (changed) std::ofstream(e.path()) << j.dump(2);
    }
    if (rows == 0) {
      std::fprintf(stderr, "race bench: no crop rows found to make dense\n");
      std::abort();
    }
    // The copy goes when the bench ends.
    static const std::string made = out.string();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return out.string();
  }();
  return dir;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// CPU time of this thread, in ms. Frames are timed with it: on a machine
// shared with other builds a frame that waits for a core would otherwise read
// as a slow frame. The speed-up stays in wall time.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Plays `races` bot races in one booted game and times every frame.
RaceRun PlayRaces(int races, std::vector<double>* rssAfterRace = nullptr,
                  const std::string& assets = SWATHE_BENCH_ASSETS) {
  BenchGame bench(races, assets);
  RaceSession* session = bench.session.get();
  Game* game = bench.game.get();
  RaceRun run;
  run.frameMs.reserve(static_cast<size_t>(races) * 2400);
  const auto start = Clock::now();
  int seen = 0;
  for (int64_t frame = 0; frame < 60LL * 600 * races; ++frame) {
    const E_GameState before =
        GameManager::Instance ? GameManager::Instance->mGameState : E_GameState::ReadyGame;
    const int segmentsBefore = PlaneManager::Instance ? PlaneManager::Instance->mPlaneIndex : 0;
    const double t0 = ThreadCpuMs();
    session->BeforeFrame(*game, frame);
    if (session->finished()) break;
    const double t1 = ThreadCpuMs();
    game->Frame(1.0 / 60);
    const double t2 = ThreadCpuMs();
    session->AfterFrame(*game, frame);
    const double ms = ThreadCpuMs() - t0;
    run.frameMs.push_back(ms);
    const E_GameState after =
        GameManager::Instance ? GameManager::Instance->mGameState : E_GameState::ReadyGame;
    run.kinds.push_back(
        FrameKind(before, after, segmentsBefore,
                  PlaneManager::Instance ? PlaneManager::Instance->mPlaneIndex : 0));
    if (before == E_GameState::RunGame && after == E_GameState::RunGame) {
      run.raceLoopUs.push_back((t2 - t1) * 1e3);
      run.slowestRacingMs = std::max(run.slowestRacingMs, ms);
    }
    if (before == E_GameState::OverGame && after == E_GameState::ReadyGame)
      run.restartMs.push_back(ms);
    if (rssAfterRace && session->racesEnded() > seen) {
      seen = session->racesEnded();
      rssAfterRace->push_back(ProcStatusMb("VmRSS:"));
    }
  }
  run.realSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  // A player waits out slow motion in real time: a knock-out's slowed second
  // is a second of the race as played, not the fifth of one the scaled clock
  // counts.
  run.gameSeconds = game->scene().clock().realTime;
  run.races = session->racesEnded();
  return run;
}

// Whole headless runs of four races (three restarts), every frame timed.
void WholeRun(benchmark::State& state, const std::string& assets) {
  RaceRun r;
  for (auto _ : state) r = PlayRaces(4, nullptr, assets);
  PrintSlowest(assets == SWATHE_BENCH_ASSETS ? "whole run" : "whole run 4x", r, 6);
  const double median = Median(r.frameMs);
  const double slowest =
      r.frameMs.empty() ? 0 : *std::max_element(r.frameMs.begin(), r.frameMs.end());
  state.counters["speedup"] = r.gameSeconds / std::max(r.realSeconds, 1e-9);
  state.counters["slowest_frame_ms"] = slowest;
  state.counters["slowest_racing_frame_ms"] = r.slowestRacingMs;
  state.counters["median_frame_ms"] = median;
  state.counters["slowest_to_median"] = slowest / std::max(median, 1e-9);
  state.counters["race_loop_us"] = Median(r.raceLoopUs);
  state.counters["restart_ms"] =
      r.restartMs.empty() ? 0 : *std::max_element(r.restartMs.begin(), r.restartMs.end());
  state.counters["races"] = r.races;
}
void BM_WholeRun(benchmark::State& state) { WholeRun(state, SWATHE_BENCH_ASSETS); }
BENCHMARK(BM_WholeRun)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_WholeRunDense(benchmark::State& state) { WholeRun(state, DenseAssets()); }
BENCHMARK(BM_WholeRunDense)->Iterations(1)->Unit(benchmark::kMillisecond);

// How the steady frame and the restart grow with four times the crops: two
// races of each, side by side in one repetition so the load they meet is alike.
void BM_DensityScaling(benchmark::State& state) {
  double frameRatio = 0, restartRatio = 0;
  for (auto _ : state) {
    const RaceRun plain = PlayRaces(2);
    const RaceRun dense = PlayRaces(2, nullptr, DenseAssets());
    frameRatio = Median(dense.raceLoopUs) / std::max(Median(plain.raceLoopUs), 1e-9);
    const double rp = plain.restartMs.empty() ? 0 : plain.restartMs.back();
    const double rd = dense.restartMs.empty() ? 0 : dense.restartMs.back();
    restartRatio = rd / std::max(rp, 1e-9);
  }
  state.counters["steady_frame_ratio"] = frameRatio;
  state.counters["restart_ratio"] = restartRatio;
}
BENCHMARK(BM_DensityScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

// A whole launch of the program, headless, for one frame: wall time and the
// CPU time the process used.
void BM_HeadlessLaunch(benchmark::State& state) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "swathe-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    std::vector<std::string> args = {
        SWATHE_BENCH_EXE, "--headless", "--frames", "1",
        "--data-dir",     tmpl,         "--assets", SWATHE_BENCH_ASSETS};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) std::abort();
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "race bench: the headless launch failed\n");
      std::abort();
    }
    wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
          (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    posix_spawn_file_actions_destroy(&fa);
  }
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
  state.counters["wall_ms"] = wall;
  state.counters["cpu_ms"] = cpu;
}
BENCHMARK(BM_HeadlessLaunch)->Iterations(1)->Unit(benchmark::kMillisecond);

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

SWATHE_GOAL("headless bot race speed-up over real time", "BM_WholeRun", "x", 300, "speedup", true);
SWATHE_GOAL("slowest frame of a running race", "BM_WholeRun", "ms", 3, "slowest_racing_frame_ms");
SWATHE_GOAL("slowest frame of a whole run of four races", "BM_WholeRun", "ms", 2,
            "slowest_frame_ms");
SWATHE_FIGURE("median frame of a whole run", "BM_WholeRun", "ms", 0, "median_frame_ms");
SWATHE_FIGURE("slowest frame over the median frame", "BM_WholeRun", "x", 0, "slowest_to_median");
SWATHE_FIGURE("restart tap frame", "BM_WholeRun", "ms", 0, "restart_ms");
SWATHE_GOAL("steady race frame, game loop", "BM_WholeRun", "us", 25, "race_loop_us");
SWATHE_GOAL("slowest frame of a whole run at 4x crops", "BM_WholeRunDense", "ms", 4,
            "slowest_frame_ms");
SWATHE_FIGURE("slowest frame over the median frame at 4x crops", "BM_WholeRunDense", "x", 0,
              "slowest_to_median");
SWATHE_FIGURE("restart tap frame at 4x crops", "BM_WholeRunDense", "ms", 0, "restart_ms");
SWATHE_GOAL("steady frame at 4x crops over 1x", "BM_DensityScaling", "x", 4, "steady_frame_ratio");
// Linear in crops: four times the crops, at most about four times the restart.
SWATHE_GOAL("restart at 4x crops over 1x", "BM_DensityScaling", "x", 4.5, "restart_ratio");
SWATHE_GOAL("one-frame headless launch, wall", "BM_HeadlessLaunch", "ms", 80, "wall_ms");
SWATHE_GOAL("one-frame headless launch, CPU", "BM_HeadlessLaunch", "ms", 60, "cpu_ms");
SWATHE_GOAL("knock-out frame: hurt burst, replacement and slow motion", "BM_KnockOutFrame", "ms",
            1);
SWATHE_FIGURE("make an ordinary and the finish segment", "BM_AppendTwoSegments", "ms");
SWATHE_GOAL("peak memory over 50 races", "BM_FiftyRaces", "MB", 200, "peak_mb");
SWATHE_GOAL("memory growth per race after the first", "BM_FiftyRaces", "MB", 1,
            "growth_mb_per_race");

}  // namespace
}  // namespace swathe
