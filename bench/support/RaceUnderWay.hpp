// A game booted headless with the bot on a data directory of its own, run
// into a race until the player is `z` down the track: the scene, the pools and
// the physics world are as big as a player's. For benches of race work.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/App.hpp"
#include "app/RaceSession.hpp"
#include "core/GameManager.hpp"
#include "platform/base/Log.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe::bench {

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
      GameManager* gm = GameManager::Instance.Get();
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

}  // namespace swathe::bench
