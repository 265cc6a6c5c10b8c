// The whole game booted headless from the real assets, on a real store in a
// temporary directory; tests drive it frame by frame and tap the real buttons.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/App.hpp"
#include "core/DataManager.hpp"
#include "core/GameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/services/RewardedAds.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UiSystem.hpp"
#include "platform/ui/Widgets.hpp"
#include "support/TempDir.hpp"

namespace swathe::test {

class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(); }
  void TearDown() override {
    game.reset();
    Store::SetMain(nullptr);
    RewardedAds::SetMain(nullptr);
  }
  // Boots on the same data directory (a relaunch keeps the stored progress).
  void Boot() {
    game.reset();
    Options o;
    o.mode = RunMode::Headless;
    o.dataDir = dir.path();
    o.assetsDir = SWATHE_TEST_ASSETS;
    std::string error;
    game = Game::Boot(o, error);
    ASSERT_TRUE(game) << error;
    for (int i = 0; i < 120 && !(GameManager::Instance && GameManager::Instance->isLoaded); ++i)
      Frames(1);
    ASSERT_TRUE(GameManager::Instance.Get() && GameManager::Instance->isLoaded);
    Audio::ClearPlayLog();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) game->Frame(1.0 / 60);
  }
  // Runs frames until `seconds` of game time have passed since `from`.
  void RunUntil(double from, double seconds) {
    while (game->scene().clock().time < from + seconds - 1e-6) Frames(1);
  }
  double now() { return game->scene().clock().time; }
  GameManager& gm() { return *GameManager::Instance; }
  DataManager& progress() { return *DataManager::Instance; }
  bool Tap(const char* handler) { return Ui::TapButton(game->scene(), handler); }
  static bool Active(const GameObject* g) { return g && g->activeInHierarchy(); }
  // Every component of type T in the scene, inactive objects included.
  template <class T>
  std::vector<T*> All() {
    std::vector<T*> out;
    for (GameObject* root : game->scene().Roots())
      for (T* t : root->GetComponentsInChildren<T>(true)) out.push_back(t);
    return out;
  }

  TempDir dir;
  std::unique_ptr<Game> game;
};

}  // namespace swathe::test
