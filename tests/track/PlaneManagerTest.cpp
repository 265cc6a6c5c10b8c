#include <set>

#include "platform/physics/Rigidbody.hpp"
#include "platform/render/MeshRenderer.hpp"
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

// What the vehicle meets of one segment: where it is, which template made it,
// its pads and the look each crop drew.
struct SegmentLook {
  std::string name;
  Vec3 position;
  std::vector<bool> pads;
  std::vector<std::pair<MeshId, float>> crops;  // mesh and turn of each crop, row by row
  bool operator==(const SegmentLook&) const = default;
};

class RestartTest : public TrackTest {
 protected:
  // Notes each segment of the track that is new since the last call.
  void NoteNewSegments(std::vector<SegmentLook>& out) {
    for (WorldPlane* p : Segments()) {
      if (!seen_.insert(p->gameObject()).second || retiringOld_.count(p->gameObject())) continue;
      SegmentLook look{p->gameObject()->name(), p->transform().localPosition(), {}, {}};
      for (size_t i = 0; i < p->WorldAddSpeedParent->childCount(); ++i)
        look.pads.push_back(p->WorldAddSpeedParent->child(i)->activeSelf());
      for (const Ref<WorldGrassLine>& row : p->rows())
        for (WorldGrass* crop : row->gameObject()->GetComponentsInChildren<WorldGrass>()) {
          const MeshRenderer* body = crop->grassBody.Get();
          look.crops.emplace_back(body->meshId(), body->transform().localRotation().y);
        }
      out.push_back(look);
    }
  }
  // Drives the vehicle down the whole track, five units a frame, past the
  // finish: at every point the segment under it and the one ahead already
  // exist. Returns the segments in the order they were made.
  std::vector<SegmentLook> DriveTrack() {
    std::vector<SegmentLook> looks;
    NoteNewSegments(looks);
    auto covered = [this](float z) {
      for (WorldPlane* p : Segments()) {
        const float c = p->transform().localPosition().z;
        if (!retiringOld_.count(p->gameObject()) && c - 30 <= z && z <= c + 30) return true;
      }
      return false;
    };
    std::vector<float> stops;
    for (float z = 0; z <= 600; z += 5) stops.push_back(z);
    stops.push_back(600.5f);
    for (float z : stops) {
      PlacePlayerAt(z);
      NoteNewSegments(looks);
      EXPECT_TRUE(covered(z)) << "no ground under the vehicle at z " << z;
      // Thirty ahead (up to the finish segment's far edge at 630).
      EXPECT_TRUE(covered(std::min(z + 30, 630.0f))) << "nothing ahead of z " << z;
    }
    Frames(1);  // the second finish follows a frame later
    NoteNewSegments(looks);
    return looks;
  }
  std::set<const GameObject*> seen_;
  std::set<const GameObject*> retiringOld_;
};

// A restart far down the track: the next track is the one a fresh boot made
// from the same code, segment for segment and crop for crop, and the old
// segments out of sight come down over the next few frames, not in the tap's.
TEST_F(RestartTest, RestartAtTheFinishMakesTheFreshTrackAgainAndTakesTheFarSegmentsDownLater) {
  Load();
  UntilLoaded();
  const std::vector<SegmentLook> fresh = DriveTrack();
  ASSERT_EQ(fresh.size(), 13u);  // eleven, one more past the finish's centre, a second finish
  // The crops still standing (the rows the vehicle has not passed) are all in
  // segments that start more than 420 from the start: out of sight and reach
  // of the new race.
  std::vector<Ref<WorldGrass>> far;
  std::vector<Ref<GameObject>> nearSegments;
  for (WorldPlane* p : Segments()) {
    if (p->transform().localPosition().z - 30 > 420)
      retiringOld_.insert(p->gameObject());
    else
      nearSegments.emplace_back(p->gameObject());
    for (WorldGrass* crop : p->gameObject()->GetComponentsInChildren<WorldGrass>()) {
      EXPECT_TRUE(retiringOld_.count(p->gameObject()));
      far.emplace_back(crop);
    }
  }
  ASSERT_GT(far.size(), 0u);
  const size_t farTotal = far.size();

  gm().nextTrack = gm().track;  // the same code again
  // The count of extensions survives resets on purpose (only the first four
  // after launch are limited to two templates): back to launch's, so the two
  // tracks are drawn alike.
  planes().num = 0;
  gm().GameReset();
  auto standing = [](const std::vector<Ref<WorldGrass>>& crops) {
    size_t n = 0;
    for (const Ref<WorldGrass>& c : crops) n += c && c->gameObject()->activeInHierarchy();
    return n;
  };
  EXPECT_EQ(standing(far), farTotal) << "crops out of sight wait for the next steps";
  EXPECT_GT(planes().retiringCount(), 0u);
  ASSERT_EQ(planes().worldPlanes.size(), 1u);
  EXPECT_EQ(planes().worldPlanes[0]->transform().localPosition(), Vec3(0, 0, 0));
  Frames(1);
  EXPECT_EQ(standing(far), farTotal) << "the tap's own step does no work ahead";
  for (const Ref<GameObject>& g : nearSegments) EXPECT_FALSE(g) << "gone with the tap's frame";
  Frames(1);
  EXPECT_LT(standing(far), farTotal);
  for (int guard = 0; guard < 30 && planes().retiringCount() > 0; ++guard) Frames(1);
  EXPECT_EQ(planes().retiringCount(), 0u);
  Frames(1);
  for (const Ref<WorldGrass>& c : far) EXPECT_FALSE(c) << "gone for good";
  // Only the new track is left under the anchor (its memory may be where the
  // old segments were, so they are forgotten before the drive).
  for (WorldPlane* p : Segments()) EXPECT_EQ(p->transform().localPosition(), Vec3(0, 0, 0));
  EXPECT_EQ(Segments().size(), 1u);
  seen_.clear();
  retiringOld_.clear();

  const std::vector<SegmentLook> again = DriveTrack();
  ASSERT_EQ(again.size(), fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(again[i], fresh[i]) << "segment " << i;
}

// A second restart while the first one's far segments are still coming down:
// none is taken down twice or left standing, and the track is whole again.
TEST_F(RestartTest, ARestartBeforeTheLastOneFinishedLeavesNothingStanding) {
  Load();
  UntilLoaded();
  for (int guard = 0; planes().mPlaneIndex < 13 && guard < 30; ++guard)
    PlacePlayerAt(std::min(planes().planePosZ - 59.99f, 600.5f));
  ASSERT_EQ(planes().mPlaneIndex, 13);
  std::vector<Ref<GameObject>> old;
  for (WorldPlane* p : Segments()) old.emplace_back(p->gameObject());
  gm().GameReset();
  const size_t retiring = planes().retiringCount();
  ASSERT_GT(retiring, 1u);
  gm().GameReset();  // the next frame has not come yet
  EXPECT_EQ(planes().retiringCount(), retiring);
  for (int guard = 0; guard < 40 && planes().retiringCount() > 0; ++guard) Frames(1);
  EXPECT_EQ(planes().retiringCount(), 0u);
  Frames(1);
  for (const Ref<GameObject>& g : old) EXPECT_FALSE(g);
  ASSERT_EQ(Segments().size(), 1u);
  EXPECT_EQ(Segments()[0]->transform().localPosition(), Vec3(0, 0, 0));
  EXPECT_EQ(planes().mPlaneIndex, 1);
}

// The old segments still coming down belong to the streamer: if it goes, they go.
TEST_F(RestartTest, AStreamerThatGoesTakesItsOldSegmentsWithIt) {
  Load();
  UntilLoaded();
  for (int guard = 0; planes().mPlaneIndex < 13 && guard < 30; ++guard)
    PlacePlayerAt(std::min(planes().planePosZ - 59.99f, 600.5f));
  std::vector<Ref<GameObject>> far;
  for (WorldPlane* p : Segments())
    if (p->transform().localPosition().z - 30 > 420) far.emplace_back(p->gameObject());
  ASSERT_GT(far.size(), 0u);
  gm().GameReset();
  ASSERT_EQ(planes().retiringCount(), far.size());
  scene->Destroy(planes().gameObject());
  Frames(2);
  for (const Ref<GameObject>& g : far) EXPECT_FALSE(g);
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
