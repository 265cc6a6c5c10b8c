// The roster in the real game: four opponents at every reset, made from the
// five rival templates, replaced when knocked out, gone with their nameplates
// at the next reset.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "app/App.hpp"
#include "core/GameManager.hpp"
#include "core/PrefabManager.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/render/Animator.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "platform/scene/Time.hpp"
#include "platform/store/Store.hpp"
#include "support/TempDir.hpp"
#include "ui/BloodUI.hpp"
#include "ui/UIManager.hpp"
#include "vehicles/AIController.hpp"
#include "vehicles/PlayerAIManager.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {
namespace {

// Each test boots its own headless game on a fresh data directory, so roster, race state and saved
// data start anew. The tests then act through the game's singletons and step frames by hand;
// nothing advances between two Frame calls.
class PlayerAIManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Options o;
    o.mode = RunMode::Headless;
    o.dataDir = data.path();
    o.assetsDir = SWATHE_TEST_ASSETS;
    std::string error;
    game = Game::Boot(o, error);
    ASSERT_TRUE(game) << error;
    // Loading is spread over frames, so it is polled. The cap of 120 frames, two seconds of game
    // time, turns a load that never finishes into a failed assertion instead of a hang.
    for (int i = 0; i < 120 && !(GameManager::Instance && GameManager::Instance->isLoaded); ++i)
      game->Frame(1.0 / 60);
    ASSERT_TRUE(GameManager::Instance->isLoaded);
    game->Frame(1.0 / 60);
  }
  void TearDown() override {
    // The game is torn down while the main store is still set; clearing the pointer afterwards
    // keeps it from reaching the next test.
    game.reset();
    Store::SetMain(nullptr);
  }
  PlayerAIManager& roster() { return *PlayerAIManager::Instance; }
  size_t LivePlates() {
    GameObject* container = GameManager::Instance->bloodUITrans.Get();
    size_t n = 0;
    for (size_t i = 0; i < container->childCount(); ++i)
      n += !container->child(i)->destroyPending() && container->child(i)->GetComponent<BloodUI>();
    return n;
  }
  // Knocks out opponent `i` where contacts count, in a running race.
  void KnockOut(size_t i) {
    AIController& ai = *roster().playerAIs.at(i);
    ai.transform().SetPosition({0, -10, 60});
    // The handler is called directly with the player's collider, so the knock-out needs no real
    // overlap and does not depend on how either vehicle drives.
    ai.OnTriggerEnter(*GameManager::Instance->mPlayer->GetComponent<Collider>());
  }
  // Declared before the game so that it is destroyed after it: the directory outlasts its user.
  test::TempDir data;
  std::unique_ptr<Game> game;
};

TEST_F(PlayerAIManagerTest, AResetLinesUpFourNamedOpponentsWithNavyPlates) {
  // The first pass checks the line-up made by loading, the other two the line-ups made by the
  // reset that ends the pass before.
  for (int reset = 0; reset < 3; ++reset) {
    SCOPED_TRACE(reset);
    ASSERT_EQ(roster().playerAIs.size(), 4u);
    const float xs[4] = {-2, -1, 1, 2};
    for (size_t i = 0; i < 4; ++i) {
      AIController& ai = *roster().playerAIs[i];
      EXPECT_EQ(ai.gameObject()->name(), "Player" + std::to_string(i));
      EXPECT_EQ(ai.gameObject()->parent(), roster().gameObject());
      EXPECT_EQ(ai.CompareTag("AIPlayer"), true);
      const Vec3 local = ai.transform().localPosition();
      // Placed a frame ago; they have settled onto the slope since.
      EXPECT_NEAR(local.x, xs[i], 1e-4f);
      // Two checks together: 1.3 would round to 1 and fail the tolerance, while 3 would pass it
      // and fail the list of allowed rows.
      const float z = std::round(local.z);
      EXPECT_NEAR(local.z, z, 1e-4f);
      EXPECT_TRUE(z == 0 || z == 1 || z == 2) << local.z;
      EXPECT_FALSE(ai.isClick) << "they wait for the race";
      BloodUI* plate = ai.GetComponent<UIManager>()->bloodUI.Get();
      ASSERT_TRUE(plate);
      EXPECT_EQ(plate->PlayerName->text, ai.gameObject()->name());
      EXPECT_EQ(plate->PlayerName->color, UIManager::kAINameColor);
      // Side by side without touching: the roster's node spreads them.
      if (i > 0) {
        const float gap =
            ai.transform().position().x - roster().playerAIs[i - 1]->transform().position().x;
        // The outer neighbours are only 1 apart in local x, so a gap above 2 holds only if the
        // parent node widens the spacing.
        EXPECT_GT(gap, 2.0f);
      }
    }
    EXPECT_EQ(LivePlates(), 5u) << "the player's and four opponents'";
    GameManager::Instance->GameReset();
    game->Frame(1.0 / 60);
    game->Frame(1.0 / 60);
  }
}

TEST_F(PlayerAIManagerTest, KnockOutsAddReplacementsAndTheNextResetClearsThemAll) {
  GameManager::Instance->StartNewGame();
  game->Frame(1.0 / 60);
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(roster().playerAIs[i]->isClick);
  KnockOut(1);
  game->Frame(1.0 / 60);
  KnockOut(3);
  for (int i = 0; i < 5; ++i) game->Frame(1.0 / 60);
  // Replacements are appended and the crashed entries stay, giving 4 + 2. Indices 1 and 3
  // therefore still mean the same opponents after the first knock-out, and each replacement takes
  // the name of the one it stands in for.
  ASSERT_EQ(roster().playerAIs.size(), 6u);
  EXPECT_EQ(roster().knockouts, 2);
  EXPECT_EQ(roster().playerAIs[4]->gameObject()->name(), "Player1");
  EXPECT_EQ(roster().playerAIs[5]->gameObject()->name(), "Player3");
  EXPECT_EQ(LivePlates(), 7u) << "crashed opponents keep their plates until the reset";

  // Collected before the reset, which refills the roster. A Ref tests false once its object is
  // gone, which a raw pointer could not show.
  std::vector<Ref<GameObject>> old;
  for (const Ref<AIController>& ai : roster().playerAIs) old.emplace_back(ai->gameObject());
  GameManager::Instance->GameReset();
  game->Frame(1.0 / 60);
  for (const Ref<GameObject>& g : old) EXPECT_FALSE(g) << "destroyed, crashed ones included";
  EXPECT_EQ(roster().playerAIs.size(), 4u);
  EXPECT_EQ(roster().knockouts, 0);
  EXPECT_EQ(LivePlates(), 5u);
  EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(PlayerAIManagerTest, RivalsComeFromTheFiveTemplatesAndOnlyTheFifthSitsInTheChair) {
  PrefabManager& prefabs = *PrefabManager::Instance;
  ASSERT_GE(prefabs.AI.size(), 5u);
  // Each rival has its own dying driver; that tells them apart.
  const std::string fifth =
      prefabs.AI[4].def()->RootPrototype<AIController>()->PlayerPrefab.def()->name;
  std::map<std::string, int> drawn;
  for (int i = 0; i < 100; ++i) {
    AIController* ai = prefabs.GetPlayerAIObj();
    ASSERT_TRUE(ai);
    const std::string kind = ai->PlayerPrefab.def()->name;
    ++drawn[kind];
    const bool chair = kind == fifth;
    EXPECT_EQ(ai->IsLunYI, chair) << kind;
    // Once driving, the others wave their arms; the fifth stays in its chair.
    ai->StartRunAI();
    // No frame runs after StartRunAI, so the state must change within that call.
    EXPECT_EQ(ai->playerModel->GetComponentInChildren<Animator>()->currentState(),
              chair ? "OnChair" : "MoveHand")
        << kind;
    game->scene().Destroy(ai->gameObject());
  }
  game->Frame(1.0 / 60);
  EXPECT_EQ(drawn.size(), 5u);
  // With equal chances each kind is expected 20 times in 100 draws, with a standard deviation of
  // 4; the bound of 8 lies three deviations below, so chance alone rarely fails it.
  for (const auto& [kind, n] : drawn) EXPECT_GE(n, 8) << kind;
}

}  // namespace
}  // namespace swathe
