// The whole game booted headless on a real store in a temporary directory,
// driven frame by frame: while a race runs the bot steers (or the test does),
// and the test taps the real buttons where they are on screen.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/App.hpp"
#include "app/Bot.hpp"
#include "core/GameManager.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UiSystem.hpp"
#include "support/TempDir.hpp"

namespace swathe::test {

class BotGame {
 public:
  // `adjust` changes the launch options (assets folder, flags) before boot.
  explicit BotGame(const std::function<void(Options&)>& adjust = {}) {
    Options o;
    o.mode = RunMode::Headless;
    o.assetsDir = SWATHE_TEST_ASSETS;
    o.dataDir = data_.path();
    if (adjust) adjust(o);
    std::string error;
    game_ = Game::Boot(o, error);
    EXPECT_TRUE(game_) << error;
  }
  ~BotGame() {
    Input::InjectAxis("Horizontal", 0);
    game_.reset();
    Store::SetMain(nullptr);
  }
  BotGame(const BotGame&) = delete;
  BotGame& operator=(const BotGame&) = delete;

  bool ok() const { return game_ != nullptr; }
  Game& game() { return *game_; }
  GameManager& gm() { return *GameManager::Instance.Get(); }
  double now() const { return game_->scene().clock().time; }

  // One frame of 1/60 s; while a race runs the bot steers, or `steer` when given.
  void Frame(std::optional<float> steer = std::nullopt) {
    if (GameManager::Instance && gm().mGameState == E_GameState::RunGame)
      Input::InjectAxis("Horizontal", steer ? *steer : bot_.Steer(*game_));
    game_->Frame(1.0 / 60);
  }
  void Seconds(double s) {
    const double end = now() + s;
    while (now() + 1e-6 < end) Frame();
  }
  bool Tap(const std::string& handler) {
    std::string why;
    const bool landed = Ui::TapButtonOnScreen(game_->scene(), handler, &why);
    EXPECT_TRUE(landed) << handler << ": " << why;
    return landed;
  }
  // From the menu into a race, `settle` seconds after the start tap.
  void StartRace(double settle = 1) {
    Seconds(2);
    ASSERT_TRUE(Tap("ButtonStartGame"));
    Seconds(settle);
    ASSERT_EQ(gm().mGameState, E_GameState::RunGame);
  }

 private:
  TempDir data_;
  std::unique_ptr<Game> game_;
  Bot bot_;
};

}  // namespace swathe::test
