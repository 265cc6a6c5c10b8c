// The headless runner: the launch scene without a window, every frame exactly
// 1/60 s of real time, nothing sleeps; the log goes to stdout.
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>

#include "app/App.hpp"

namespace swathe {
namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

}  // namespace

int RunHeadless(const Options& options) {
  std::string error;
  std::unique_ptr<Game> game = Game::Boot(options, error);
  if (!game) {
    std::fprintf(stderr, "swathe: %s\n", error.c_str());
    return 2;
  }
  constexpr double kFrame = 1.0 / 60.0;
  int64_t frames = 600;  // ten seconds unless told otherwise
  if (options.frames > 0) frames = options.frames;
  if (options.seconds > 0) frames = static_cast<int64_t>(std::ceil(options.seconds * 60.0 - 1e-9));
  g_stop = false;
  auto oldInt = std::signal(SIGINT, OnSignal);
  auto oldTerm = std::signal(SIGTERM, OnSignal);
  for (int64_t i = 0; i < frames && !g_stop; ++i) game->Frame(kFrame);
  std::signal(SIGINT, oldInt);
  std::signal(SIGTERM, oldTerm);
  std::fflush(stdout);
  return 0;
}

}  // namespace swathe
