// The headless runner: the launch scene without a window, every frame exactly
// 1/60 s of real time, nothing sleeps; the log goes to stdout.
#include <atomic>
#include <csignal>
#include <cstdio>

#include "app/App.hpp"
#include "app/RaceSession.hpp"
#include "platform/audio/Audio.hpp"

namespace swathe {
namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

// Ten minutes of frames per race: a safety net for a race that never ends.
constexpr int64_t kFramesPerRaceCap = 60 * 60 * 10;

}  // namespace

int RunHeadless(const Options& given) {
  Options options = given;
  // Frames run as fast as they can: nothing to hear, and no sound card to ask for.
  Audio::PreferSilentDevice();
  std::string error;
  std::unique_ptr<RaceSession> session = RaceSession::Create(options, error);
  if (!session) {
    std::fprintf(stderr, "swathe: %s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<Game> game = Game::Boot(options, error);
  if (!game) {
    std::fprintf(stderr, "swathe: %s\n", error.c_str());
    return 2;
  }
  constexpr double kFrame = 1.0 / 60.0;
  const bool playing = options.autoplay || !options.replay.empty();
  const int64_t frames =
      options.FrameLimit(playing ? kFramesPerRaceCap * std::max(1, options.races) : 600);
  g_stop = false;
  auto oldInt = std::signal(SIGINT, OnSignal);
  auto oldTerm = std::signal(SIGTERM, OnSignal);
  int64_t frame = 0;
  for (; frame < frames && !g_stop; ++frame) {
    session->BeforeFrame(*game, frame);
    if (session->finished()) break;
    game->Frame(kFrame);
    session->AfterFrame(*game, frame);
  }
  session->Close(*game, frame);
  std::signal(SIGINT, oldInt);
  std::signal(SIGTERM, oldTerm);
  std::fflush(stdout);
  // A run whose progress a full disk kept back says so in its exit code.
  if (!game->SaveProgress(error)) {
    std::fprintf(stderr, "swathe: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace swathe
