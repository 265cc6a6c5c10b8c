// Rays across a field of static triggers (crops): they still find the ground,
// fences, pads and opponents exactly where they are, see crops only when asked
// to, and moving bodies still meet the crops they drive into, finding them in
// the order Bullet's own tree search would.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "PhysicsTestSupport.hpp"
#include "platform/physics/SplitBroadphase.hpp"

namespace swathe::test {
namespace {

// The leaves of a tree met by Bullet's tree-against-leaf search, in order.
struct LeafOrder : btDbvt::ICollide {
  std::vector<const btDbvtNode*> met;
  void Process(const btDbvtNode* a, const btDbvtNode*) override { met.push_back(a); }
};

// A moving proxy's search of the trigger tree adds its pairs to the cache in
// the order the stock search meets them (the cache's order is the order the
// narrowphase and the pair cleanup walk), and counts each as the stock
// search does.
TEST(SplitBroadphaseTest, ALeafMeetsTheTriggerTreeInTheStockSearchOrder) {
  physics_detail::SplitBroadphase bp;
  std::vector<btDbvtProxy*> crops;
  // A jumbled field of triggers, so the tree is not in any tidy order.
  for (int i = 0; i < 200; ++i) {
    const float x = static_cast<float>((i * 37) % 23) * 0.7f;
    const float z = static_cast<float>((i * 11) % 17) * 0.9f;
    const btVector3 lo(x, 0, z), hi(x + 0.5f, 1, z + 0.5f);
    auto* p = new btDbvtProxy(lo, hi, nullptr, physics_detail::kGroupTrigger, -1);
    p->leaf = bp.triggers.insert(btDbvtVolume::FromMM(lo, hi), p);
    p->m_uniqueId = 1000 + i;
    crops.push_back(p);
  }
  btBroadphaseProxy* car =
      bp.createProxy(btVector3(3, 0, 3), btVector3(9, 1, 8), BOX_SHAPE_PROXYTYPE, nullptr,
                     physics_detail::kGroupMoving | physics_detail::kGroupDynamic, -1, nullptr);
  const btDbvtNode* leaf = static_cast<btDbvtProxy*>(car)->leaf;
  LeafOrder stock;
  bp.triggers.collideTTpersistentStack(bp.triggers.m_root, leaf, stock);
  ASSERT_GT(stock.met.size(), 20u);
  // createProxy searched the tree once already; search again from an empty cache.
  btOverlappingPairCache* cache = bp.getOverlappingPairCache();
  cache->cleanProxyFromPairs(car, nullptr);
  while (cache->getNumOverlappingPairs() > 0) {
    btBroadphasePair& pair = cache->getOverlappingPairArray()[0];
    cache->removeOverlappingPair(pair.m_pProxy0, pair.m_pProxy1, nullptr);
  }
  const int before = bp.m_newpairs;
  bp.PairWith(bp.triggers, bp.triggers.m_root, leaf);
  EXPECT_EQ(bp.m_newpairs - before, static_cast<int>(stock.met.size()));
  ASSERT_EQ(cache->getNumOverlappingPairs(), static_cast<int>(stock.met.size()));
  for (size_t i = 0; i < stock.met.size(); ++i) {
    const btBroadphasePair& pair = cache->getOverlappingPairArray()[static_cast<int>(i)];
    const btBroadphaseProxy* crop = pair.m_pProxy0 == car ? pair.m_pProxy1 : pair.m_pProxy0;
    EXPECT_EQ(crop, stock.met[i]->data) << "pair " << i;
  }
  bp.destroyProxy(car, nullptr);
  for (btDbvtProxy* p : crops) {
    bp.triggers.remove(p->leaf);
    delete p;
  }
}

// The pair cache's pairs, as the two proxies' creation ids, in cache order.
std::vector<std::pair<int, int>> PairIds(btBroadphaseInterface& bp) {
  std::vector<std::pair<int, int>> ids;
  btOverlappingPairCache* cache = bp.getOverlappingPairCache();
  for (int i = 0; i < cache->getNumOverlappingPairs(); ++i) {
    const btBroadphasePair& p = cache->getOverlappingPairArray()[i];
    ids.emplace_back(p.m_pProxy0->m_uniqueId, p.m_pProxy1->m_uniqueId);
  }
  return ids;
}

bool SameBits(const btDbvtVolume& a, const btDbvtVolume& b) {
  return std::memcmp(a.Mins(), b.Mins(), sizeof(btScalar) * 3) == 0 &&
         std::memcmp(a.Maxs(), b.Maxs(), sizeof(btScalar) * 3) == 0;
}

// A moving proxy's update keeps Bullet's own bookkeeping step for step: the
// same leaf boxes, stages and counters, the same pairs in the same cache
// order and the same new-pair count (which sizes the next cleanup), through
// small moves inside the fattened box, moves out of it, teleports, and
// proxies that rested long enough to sink into the fixed set and then move
// again.
TEST(SplitBroadphaseTest, AMovingProxyIsUpdatedAsBulletItselfUpdatesIt) {
  btDbvtBroadphase stock;
  physics_detail::SplitBroadphase split;
  btBroadphaseInterface* both[2] = {&stock, &split};
  constexpr int kProxies = 40;
  std::vector<btBroadphaseProxy*> proxies[2];
  std::vector<btVector3> at(kProxies);
  const int group = physics_detail::kGroupMoving | physics_detail::kGroupDynamic;
  for (int i = 0; i < kProxies; ++i) {
    at[i] = btVector3(static_cast<float>((i * 7) % 13), static_cast<float>(i % 3),
                      static_cast<float>((i * 5) % 11));
    for (int k = 0; k < 2; ++k)
      proxies[k].push_back(both[k]->createProxy(at[i], at[i] + btVector3(1.5f, 1, 2),
                                                BOX_SHAPE_PROXYTYPE, nullptr, group, -1, nullptr));
  }
  uint32_t rng = 12345;
  auto next = [&rng] {
    rng = rng * 1664525u + 1013904223u;
    return rng >> 8;
  };
  int teleports = 0, sank = 0, grew = 0;
  for (int step = 0; step < 120; ++step) {
    for (int i = 0; i < kProxies; ++i) {
      // Every fourth proxy rests for stretches of 40 steps: long enough to
      // sink into the fixed set before it moves on.
      if (i % 4 == 0 && (step / 40) % 2 == 1) continue;
      const uint32_t r = next();
      const float scale = (r % 10 < 6) ? 0.01f : (r % 10 < 9 ? 0.4f : 9.0f);
      if (scale > 1) ++teleports;
      const btVector3 d(static_cast<float>(static_cast<int>(r % 7) - 3) * scale,
                        static_cast<float>(static_cast<int>((r >> 3) % 5) - 2) * scale * 0.5f,
                        static_cast<float>(static_cast<int>((r >> 6) % 7) - 3) * scale);
      at[i] += d;
      const btVector3 size(1.5f + static_cast<float>((r >> 9) % 3) * 0.25f, 1, 2);
      if (static_cast<btDbvtProxy*>(proxies[0][i])->stage == btDbvtBroadphase::STAGECOUNT) ++sank;
      const int pairsBefore = stock.m_newpairs;
      for (int k = 0; k < 2; ++k) both[k]->setAabb(proxies[k][i], at[i], at[i] + size, nullptr);
      if (stock.m_newpairs != pairsBefore) ++grew;
      ASSERT_EQ(split.m_newpairs, stock.m_newpairs) << "step " << step << " proxy " << i;
      ASSERT_EQ(PairIds(split), PairIds(stock)) << "step " << step << " proxy " << i;
    }
    for (int i = 0; i < kProxies; ++i) {
      const auto* a = static_cast<btDbvtProxy*>(proxies[0][i]);
      const auto* b = static_cast<btDbvtProxy*>(proxies[1][i]);
      ASSERT_EQ(b->stage, a->stage) << "step " << step << " proxy " << i;
      ASSERT_TRUE(SameBits(b->leaf->volume, a->leaf->volume)) << "step " << step << " proxy " << i;
      ASSERT_EQ(b->m_aabbMin, a->m_aabbMin);
      ASSERT_EQ(b->m_aabbMax, a->m_aabbMax);
    }
    ASSERT_EQ(split.m_updates_call, stock.m_updates_call);
    ASSERT_EQ(split.m_updates_done, stock.m_updates_done);
    ASSERT_EQ(split.m_needcleanup, stock.m_needcleanup);
    // The stage lists hold the same proxies in the same order.
    for (int st = 0; st <= btDbvtBroadphase::STAGECOUNT; ++st) {
      std::vector<int> la, lb;
      for (btDbvtProxy* p = stock.m_stageRoots[st]; p; p = p->links[1]) la.push_back(p->m_uniqueId);
      for (btDbvtProxy* p = split.m_stageRoots[st]; p; p = p->links[1]) lb.push_back(p->m_uniqueId);
      ASSERT_EQ(lb, la) << "step " << step << " stage " << st;
    }
    for (btBroadphaseInterface* bp : both) bp->calculateOverlappingPairs(nullptr);
    ASSERT_EQ(PairIds(split), PairIds(stock)) << "after the cleanup of step " << step;
  }
  // The moves covered every path of the update.
  EXPECT_GT(teleports, 100);
  EXPECT_GT(sank, 5);
  EXPECT_GT(grew, 100);
  for (int k = 0; k < 2; ++k)
    for (btBroadphaseProxy* p : proxies[k]) both[k]->destroyProxy(p, nullptr);
}

class RaysAmongCropsTest : public PhysicsFixture {
 protected:
  void SetUp() override {
    ground = Box("Ground", {0, -0.5f, 0}, {40, 1, 40});
    ground->SetLayer(8);  // "Plane"
    Box("Fence", {6, 1, 0}, {0.5f, 2, 20});
    Box("Pad", {0, 0.05f, -6}, {2, 0.1f, 2});
    // A row of crops: 8 × 8 triggers, 1 m apart, 1 m tall, on the ground.
    row = scene.CreateObject("Row");
    for (int x = 0; x < 8; ++x)
      for (int z = 0; z < 8; ++z)
        Box("Crop", {-4.0f + x, 0.5f, -4.0f + z}, {0.5f, 1, 0.5f}, row, true);
    // An opponent: a kinematic box with a trigger volume of its own.
    opponent = Body("Opponent", {-8, 0.5f, 0}, {1, 1, 1}, 1, false);
    opponent->SetKinematic(true);
    opponent->gameObject()->SetLayer(9);  // "Car"
    Box("OpponentVolume", {0, 0, 0}, {2, 2, 2}, opponent->gameObject(), true)->SetLayer(9);
    Step();
  }

  GameObject* ground = nullptr;
  GameObject* row = nullptr;
  Rigidbody* opponent = nullptr;
};

struct CropRay {
  const char* name;
  Vec3 origin, direction;
  const char* layer;  // nullptr: every layer
  QueryTriggers triggers;
  const char* expected;  // nullptr: no hit
  float distance;
};

class CropRayTest : public RaysAmongCropsTest, public ::testing::WithParamInterface<CropRay> {};

TEST_P(CropRayTest, HitsWhatItMustThroughTheCrops) {
  const CropRay& c = GetParam();
  const LayerMask mask = c.layer ? Physics::LayerMaskFor(c.layer) : Physics::AllLayers();
  RaycastHit hit;
  const bool found = Physics::Raycast(c.origin, c.direction, 30, mask, &hit, c.triggers);
  if (!c.expected) {
    EXPECT_FALSE(found) << hit.collider->gameObject()->name();
    return;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(hit.collider->gameObject()->name(), c.expected);
  EXPECT_NEAR(hit.distance, c.distance, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Field, CropRayTest,
    ::testing::Values(
        // Ground rays straight down through a crop.
        CropRay{"groundUnderACrop",
                {-1, 5, -1},
                {0, -1, 0},
                nullptr,
                QueryTriggers::Ignore,
                "Ground",
                5},
        CropRay{"groundLayerOnly",
                {-1, 5, -1},
                {0, -1, 0},
                "Plane",
                QueryTriggers::Ignore,
                "Ground",
                5},
        CropRay{
            "theCropWhenAsked", {-1, 5, -1}, {0, -1, 0}, nullptr, QueryTriggers::Hit, "Crop", 4},
        CropRay{"padBesideTheField",
                {0, 5, -6},
                {0, -1, 0},
                nullptr,
                QueryTriggers::Ignore,
                "Pad",
                4.9f},
        // Steering rays level across the field.
        CropRay{"fenceAcrossTheField",
                {-6, 0.5f, 0},
                {1, 0, 0},
                nullptr,
                QueryTriggers::Ignore,
                "Fence",
                11.75f},
        CropRay{"firstCropAcrossTheField",
                {-6, 0.5f, 0},
                {1, 0, 0},
                nullptr,
                QueryTriggers::Hit,
                "Crop",
                1.75f},
        CropRay{"opponentAcrossTheField",
                {5, 0.5f, 0},
                {-1, 0, 0},
                "Car",
                QueryTriggers::Ignore,
                "Opponent",
                12.5f},
        CropRay{"opponentOrFenceAnyLayer",
                {5, 0.5f, 0},
                {-1, 0, 0},
                nullptr,
                QueryTriggers::Ignore,
                "Opponent",
                12.5f},
        CropRay{"opponentVolumeWhenAsked",
                {-8, 5, 0},
                {0, -1, 0},
                "Car",
                QueryTriggers::Hit,
                "OpponentVolume",
                3.5f},
        // Nothing but crops on the way: a ray that ignores them finds nothing.
        CropRay{"onlyCropsOnTheWay",
                {-4, 0.5f, -10},
                {0, 0, 1},
                nullptr,
                QueryTriggers::Ignore,
                nullptr,
                0},
        CropRay{"upwardFromAmongCrops",
                {-2, 0.5f, -2},
                {0, 1, 0},
                nullptr,
                QueryTriggers::Ignore,
                nullptr,
                0}),
    [](const ::testing::TestParamInfo<CropRay>& p) { return std::string(p.param.name); });

TEST_F(RaysAmongCropsTest, MovedAndRemovedCropsAreFoundWhereTheyAreNow) {
  GameObject* crop = row->child(0);  // at (-4, 0.5, -4)
  crop->transform().SetPosition({-10, 0.5f, 6});
  Step();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({-10, 5, 6}, {0, -1, 0}, 30, Physics::AllLayers(), &hit,
                               QueryTriggers::Hit));
  EXPECT_EQ(hit.collider->gameObject(), crop);
  ASSERT_TRUE(Physics::Raycast({-4, 5, -4}, {0, -1, 0}, 30, Physics::AllLayers(), &hit,
                               QueryTriggers::Hit));
  EXPECT_EQ(hit.collider->gameObject(), ground);
  // Still a trigger: rays that ignore triggers pass it at its new place too.
  ASSERT_TRUE(Physics::Raycast({-10, 5, 6}, {0, -1, 0}, 30, Physics::AllLayers(), &hit));
  EXPECT_EQ(hit.collider->gameObject(), ground);

  row->SetActive(false);
  Step();
  ASSERT_TRUE(Physics::Raycast({-1, 5, -1}, {0, -1, 0}, 30, Physics::AllLayers(), &hit,
                               QueryTriggers::Hit));
  EXPECT_EQ(hit.collider->gameObject(), ground);
}

TEST_F(RaysAmongCropsTest, AMovingBodyMeetsTheCropsItDrivesInto) {
  Listen(opponent->gameObject()->child(0));  // the volume
  // A crop that joins after the opponent, and one moved into its path.
  Box("LateCrop", {-6, 0.5f, 0}, {0.5f, 1, 0.5f}, nullptr, true);
  GameObject* moved = row->child(63);  // at (3, 0.5, 3), out of the opponent's way
  moved->SetName("MovedCrop");
  moved->transform().SetPosition({-5.5f, 0.5f, 1});
  Step();
  auto* drive = opponent->gameObject()->AddComponent<Drive>();
  drive->velocity = {10, 0, 0};
  Step(40);  // from x -8 to x 0: through the late crop, the moved one and a column of the row
  const std::vector<std::string> enters = Lines("trigger-enter");
  auto entered = [&](const std::string& what) {
    for (const std::string& l : enters)
      if (l.find(" " + what + ":") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(entered("LateCrop"));
  EXPECT_TRUE(entered("MovedCrop"));
  size_t crops = 0;
  for (const std::string& l : enters)
    if (l.find("OpponentVolume trigger-enter Crop:") != std::string::npos) ++crops;
  // The volume (2 m wide at z 0, front edge from x -7 to 1) sweeps the row's
  // crops at z -1, 0 and 1 from x -4 to 1: 18 of them, each entered once.
  EXPECT_EQ(crops, 18u) << ::testing::PrintToString(enters);
}

}  // namespace
}  // namespace swathe::test
