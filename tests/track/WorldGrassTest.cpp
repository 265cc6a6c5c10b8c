#include "core/ObjectPooler.hpp"
#include "platform/services/Haptics.hpp"
#include "support/RaceTest.hpp"
#include "track/WorldGrass.hpp"

namespace swathe {
namespace {

TEST_F(RaceTest, TheCutterCutsEachCropOnceAndOnlyInARunningRace) {
  StartRace();
  ASSERT_EQ(StandingCrops(), 15);
  Frames(150);  // 2.5 s at 20 units per second: through the three rows
  // The body collider ("Player") entered the crops too; only "CarCut" counts.
  EXPECT_EQ(gm().mLevelScore(), 15);
  EXPECT_EQ(gm().mCutGrassCount(), 15);
  EXPECT_EQ(StandingCrops(), 0);
  // Cut crops leave the scene: they belong to no pool.
  EXPECT_EQ(ObjectPooler::instance->gameObject()->GetComponentsInChildren<WorldGrass>(true).size(),
            0u);
}

// A crop taken from a pool goes back to it when its row clears; the rows
// around it, holding nothing of a pool's, simply go.
TEST_F(RaceTest, APooledCropGoesBackToItsPoolWhenItsRowClears) {
  StartRace();
  ASSERT_NE(scene->Find("Track"), nullptr);
  const std::vector<WorldGrassLine*> rows =
      scene->Find("Track")->GetComponentsInChildren<WorldGrassLine>();
  ASSERT_GE(rows.size(), 2u);
  GameObject* pooled = ObjectPooler::instance->GetPooledGameObject("Spark");
  ASSERT_NE(pooled, nullptr);
  pooled->AddComponent<WorldGrass>();
  GameObject* holder = rows[0]->gameObject()->child(0);
  pooled->SetParent(holder);
  GameObject* plain = rows[1]->gameObject()->child(0);
  rows[0]->Clear(/*destroy=*/false);
  rows[1]->Clear(/*destroy=*/false);
  EXPECT_EQ(pooled->parent(), ObjectPooler::instance->gameObject());
  EXPECT_FALSE(pooled->activeSelf());
  EXPECT_EQ(plain->parent(), rows[1]->gameObject());
  EXPECT_FALSE(plain->activeInHierarchy());
}

TEST_F(RaceTest, NoCutsOutsideRunGame) {
  StartRace();
  gm().mGameState = E_GameState::PauseGame;  // the vehicle keeps driving, crops must not fall
  Frames(85);  // the cutter is through the rows, the vehicle not yet 6 past them
  EXPECT_EQ(gm().mLevelScore(), 0);
  EXPECT_EQ(StandingCrops(), 15);
}

TEST_F(RaceTest, CutEffectsComeFromThePoolAndGoBack) {
  StartRace();
  gm().isTouching = true;  // eight cuts in ten play an effect, every cut asks for a pulse
  Haptics::ClearRecorded();
  Frames(150);
  ASSERT_EQ(gm().mLevelScore(), 15);
  const PoolType* pool = ObjectPooler::instance->FindPool("Spark");
  ASSERT_NE(pool, nullptr);
  int out = 0;
  for (const auto& r : pool->listGameObjects) out += r->activeSelf() ? 1 : 0;
  EXPECT_GT(pool->listGameObjects.size(), 2u);  // grew past its two
  EXPECT_GT(out, 0);
  // Played one unit ahead of its crop, under the effect node.
  for (const auto& r : pool->listGameObjects) {
    if (r->activeSelf()) {
      EXPECT_EQ(r->parent(), scene->Find("GameManager/Effects"));
    }
  }
  // Pulses are throttled to one per 0.075 s; three rows pass in well under a second.
  EXPECT_GE(Haptics::Recorded().size(), 1u);
  EXPECT_LT(Haptics::Recorded().size(), 15u);
  Frames(30);  // lifeTime 1.5 s after the cuts, before the next segment's rows
  for (const auto& r : pool->listGameObjects) {
    EXPECT_FALSE(r->activeSelf());
    EXPECT_EQ(r->parent(), ObjectPooler::instance->gameObject());
  }
}

}  // namespace
}  // namespace swathe
