#include "platform/physics/Rigidbody.hpp"
#include "support/RaceFixture.hpp"
#include "track/WorldGrass.hpp"
#include "track/WorldPlaneFinishLine.hpp"

namespace swathe {
namespace {

class TrackTest : public test::RaceFixture {
 protected:
  // Puts the player's vehicle on the ground line at world z.
  void PlacePlayerAt(float z) {
    player().transform().SetPosition({0, -z / 6.0f + 0.6f, z});
    Frames(1);
  }
  std::vector<WorldPlane*> Segments() {
    std::vector<WorldPlane*> out;
    GameObject* anchor = scene->Find("Track");
    for (size_t i = 0; i < anchor->childCount(); ++i)
      if (auto* p = anchor->child(i)->GetComponent<WorldPlane>()) out.push_back(p);
    return out;
  }
  static int ActivePads(WorldPlane* p) {
    int n = 0;
    for (size_t i = 0; i < p->WorldAddSpeedParent->childCount(); ++i)
      n += p->WorldAddSpeedParent->child(i)->activeSelf() ? 1 : 0;
    return n;
  }
};

TEST_F(TrackTest, LaunchRunsTheFirstResetAfterThePools) {
  Load();
  EXPECT_FALSE(gm().isLoaded);
  UntilLoaded();
  const auto lines = Log::CapturedText();
  auto at = [&](const std::string& s) {
    return std::find(lines.begin(), lines.end(), s) - lines.begin();
  };
  EXPECT_LT(at("--------StartLoadingGame---------"), at("====InitPlayer===="));
  EXPECT_LT(at("====InitPlayer===="), at("=====ObjectPoolerLoadSuccess======"));
  EXPECT_LT(at("=====ObjectPoolerLoadSuccess======"), static_cast<long>(lines.size()));
  EXPECT_EQ(gm().mGameState, E_GameState::ReadyGame);
  ASSERT_TRUE(gm().mPlayer);
  EXPECT_EQ(player().gameObject()->parent(), gm().gameObject());
  // The first segment: entry 0, centred at the origin, 0 to 2 pads on.
  ASSERT_EQ(Segments().size(), 1u);
  WorldPlane* first = Segments()[0];
  EXPECT_EQ(first->transform().localPosition(), Vec3(0, 0, 0));
  EXPECT_LE(ActivePads(first), 2);
  EXPECT_EQ(planes().mPlaneIndex, 1);
  EXPECT_FLOAT_EQ(planes().planePosZ, 60);
  EXPECT_EQ(gm().mGameType, GameType::TypeGrass);  // level 1
}

TEST_F(TrackTest, StreamerPlacesSegmentsDownhillAndFinishesAfterTheTenth) {
  Load();
  UntilLoaded();
  PlacePlayerAt(0);
  EXPECT_EQ(planes().mPlaneIndex, 1);  // 60 - 0 is not below 60
  PlacePlayerAt(0.01f);
  EXPECT_EQ(planes().mPlaneIndex, 2);
  for (int guard = 0; planes().mPlaneIndex < 11 && guard < 20; ++guard)
    PlacePlayerAt(planes().planePosZ - 59.99f);
  ASSERT_EQ(planes().mPlaneIndex, 11);
  EXPECT_FLOAT_EQ(planes().planePosZ, 660);
  const auto segs = Segments();
  ASSERT_EQ(segs.size(), 11u);
  for (size_t k = 0; k < segs.size(); ++k) {
    EXPECT_EQ(segs[k]->transform().localPosition(), Vec3(0, -10.0f * k, 60.0f * k)) << k;
    EXPECT_EQ(segs[k]->isLevelFinish, k == 10) << k;
    if (k > 0 && k < 10) {
      EXPECT_GE(ActivePads(segs[k]), 2);
      EXPECT_LE(ActivePads(segs[k]), 4);
    }
  }
  // The finish segment's line sits at (0, 4.78, 5.49) and wins; the checkpoint pieces' lines do
  // not.
  auto* line = segs[10]->gameObject()->GetComponentInChildren<WorldPlaneFinishLine>();
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isLevelFinish);
  EXPECT_NEAR(line->transform().localPosition().y, 4.78f, 1e-4);
  EXPECT_NEAR(line->transform().localPosition().z, 5.49f, 1e-4);
  // Past the finish segment's centre: one more ordinary segment, and a second
  // finish on the next frame (never two segments in one frame).
  PlacePlayerAt(600.5f);
  EXPECT_EQ(planes().mPlaneIndex, 12);
  Frames(1);
  EXPECT_EQ(planes().mPlaneIndex, 13);
  EXPECT_FLOAT_EQ(planes().planePosZ, 780);
  EXPECT_TRUE(Segments().back()->isLevelFinish);
  EXPECT_EQ(Segments().back()->transform().localPosition(), Vec3(0, -120, 720));
  // In OverGame nothing more is added, however far the player is.
  gm().mGameState = E_GameState::OverGame;
  PlacePlayerAt(760);
  EXPECT_EQ(planes().mPlaneIndex, 13);
}

TEST_F(TrackTest, FirstFourExtensionsDrawOnlyTheFirstTwoTemplates) {
  Load();
  UntilLoaded();
  std::vector<int> draws;
  for (int i = 0; i < 9; ++i) {
    PlacePlayerAt(planes().planePosZ - 59.99f);
    draws.push_back(planes().random);
  }
  for (int i = 0; i < 4; ++i) EXPECT_LE(draws[i], 1) << i;
  EXPECT_EQ(planes().num, 9);
}

TEST_F(TrackTest, PadsAskedForAreDistinctAndNeverMoreThanThereAre) {
  Load();
  UntilLoaded();
  WorldPlane* seg = Segments()[0];
  seg->randomAddSpeed(0);
  EXPECT_EQ(ActivePads(seg), 0);
  seg->randomAddSpeed(4);
  EXPECT_EQ(ActivePads(seg), 4);
  seg->randomAddSpeed(9);  // more than the segment has: all of them, and it returns
  EXPECT_EQ(ActivePads(seg), 4);
  EXPECT_EQ(seg->numList.size(), 4u);
  seg->randomAddSpeed(1);
  EXPECT_EQ(ActivePads(seg), 1);
  ASSERT_EQ(seg->numList.size(), 1u);
  EXPECT_TRUE(seg->WorldAddSpeedParent->child(static_cast<size_t>(seg->numList[0]))->activeSelf());
}

TEST_F(TrackTest, ResetRecyclesStandingCropsAndLeavesOneLiveSegment) {
  Load();
  UntilLoaded();
  for (int i = 0; i < 3; ++i) PlacePlayerAt(planes().planePosZ - 59.99f);
  ASSERT_EQ(Segments().size(), 4u);
  std::vector<Ref<WorldGrass>> standing;
  for (WorldGrass* crop : scene->Find("Track")->GetComponentsInChildren<WorldGrass>())
    standing.emplace_back(crop);
  ASSERT_GT(standing.size(), 0u);
  GameObject* pools = ObjectPooler::instance->gameObject();
  gm().GameReset();
  // Every standing crop left the track at once, not only with its segment...
  for (const Ref<WorldGrass>& crop : standing) {
    ASSERT_TRUE(crop);
    EXPECT_FALSE(crop->gameObject()->activeInHierarchy());
  }
  Frames(1);
  // ...and, belonging to no pool, is gone at the end of the frame: nothing piles up.
  for (const Ref<WorldGrass>& crop : standing) EXPECT_FALSE(crop);
  EXPECT_EQ(pools->GetComponentsInChildren<WorldGrass>(true).size(), 0u);
  ASSERT_EQ(planes().worldPlanes.size(), 1u);
  EXPECT_TRUE(planes().worldPlanes[0]);
  EXPECT_EQ(Segments().size(), 1u);
  EXPECT_FLOAT_EQ(planes().planePosZ, 60);
}

// The segment clears its rows: a row leaves once the player is more than 6
// units past it (at exactly 6 it stays), one row at a time, in any race state.
TEST_F(TrackTest, RowsClearSixUnitsBehindThePlayerInEveryState) {
  Load();
  UntilLoaded();
  WorldPlane* first = Segments()[0];
  const std::vector<Ref<WorldGrassLine>> rows = first->rows();
  ASSERT_EQ(rows.size(), 3u);
  const float z0 = rows[0]->transform().position().z;
  const float z1 = rows[1]->transform().position().z;
  ASSERT_LT(z0, z1);
  auto standing = [](const Ref<WorldGrassLine>& row) {
    return row ? row->gameObject()->GetComponentsInChildren<WorldGrass>().size() : 0u;
  };
  PlacePlayerAt(z0 + 6);
  EXPECT_EQ(standing(rows[0]), 5u);
  gm().mGameState = E_GameState::OverGame;
  PlacePlayerAt(z0 + 6.01f);
  EXPECT_FALSE(rows[0]) << "cleared and destroyed at the end of that frame";
  EXPECT_EQ(standing(rows[1]), 5u);
  EXPECT_EQ(standing(rows[2]), 5u);
  PlacePlayerAt(z1 + 6.01f);
  EXPECT_FALSE(rows[1]);
  EXPECT_EQ(standing(rows[2]), 5u);
}

// What the bot reads of a segment: the fences' world bounds, not the crops.
TEST_F(TrackTest, ASegmentHandsOverItsFencesAsHazards) {
  Load();
  UntilLoaded();
  const std::vector<WorldBounds> hazards = Segments()[0]->HazardBounds();
  ASSERT_EQ(hazards.size(), 2u);
  EXPECT_NEAR((hazards[0].min.x + hazards[0].max.x) / 2, -10, 0.01f);
  EXPECT_NEAR((hazards[1].min.x + hazards[1].max.x) / 2, 10, 0.01f);
  EXPECT_GT(hazards[0].max.z - hazards[0].min.z, 59.0f);
}

TEST_F(TrackTest, PassedSegmentsLeaveTheLiveList) {
  Load();
  UntilLoaded();
  PlacePlayerAt(36);
  EXPECT_EQ(planes().worldPlanes.front().Get(), Segments()[0]);  // 36 past the centre: stays
  PlacePlayerAt(36.05f);
  EXPECT_NE(planes().worldPlanes.front().Get(), Segments()[0]);
  EXPECT_EQ(Segments().size(), 2u);  // still in the scene until the next reset
}

}  // namespace
}  // namespace swathe
