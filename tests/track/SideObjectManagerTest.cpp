// Roadside scenery: items of the race's crop kind on both sides of every new
// segment, standing on its ground; passed items go 0.1 s later; a reset leaves
// none behind; and none of it moves a draw of the race's own random source.
#include <cmath>
#include <set>

#include "platform/physics/Rigidbody.hpp"
#include "support/RaceFixture.hpp"
#include "track/SideObjectManager.hpp"
#include "track/WorldOtherSide.hpp"

namespace swathe {

// Reaches the manager's single-item placement, which nothing in the game calls alone.
struct SideObjectManagerProbe {
  static WorldOtherSide* Spawn(SideObjectManager& m, float z, bool left) {
    return m.SpwanSideItems(z, left);
  }
};

namespace {

class SideObjectManagerTest : public test::RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    // One template per kind is enough to tell the lists apart; cactus has two.
    for (const char* name : {"Cactus1", "Cactus2", "Grass1", "Flower1", "Rice1", "Blue1", "Sun1"})
      Add(name, R"({"components": [{"type": "WorldOtherSide"}]})");
  }
  void LoadWithScenery(const std::string& gap = "[6, 10]") {
    Load(R"(, {"name": "Side", "components": [{"type": "SideObjectManager",
        "grassOtherSide": ["Grass1"], "flowerOtherSide": ["Flower1"], "riceOtherSide": ["Rice1"],
        "blueGrassOtherSide": ["Blue1"], "cactusOtherSide": ["Cactus1", "Cactus2"],
        "sunflowerOtherSide": ["Sun1"], "sideGap": )" +
         gap + "}]}");
  }
  SideObjectManager& side() { return *SideObjectManager::Instance; }
  GameObject& node() { return *side().gameObject(); }
  std::vector<GameObject*> Items() {
    std::vector<GameObject*> out;
    for (size_t i = 0; i < node().childCount(); ++i) out.push_back(node().child(i));
    return out;
  }
};

TEST_F(SideObjectManagerTest, OneItemStandsOnItsSideAtTheGivenZFromTheKindsList) {
  LoadWithScenery();
  UntilLoaded();
  gm().mGameType = GameType::TypeCactus;
  for (int i = 0; i < 40; ++i) {
    const bool left = i % 2 == 0;
    WorldOtherSide* item = SideObjectManagerProbe::Spawn(side(), 120, left);
    ASSERT_NE(item, nullptr);
    const Vec3 p = item->transform().position();
    EXPECT_EQ(item->gameObject()->parent(), &node());
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.z, 120);
    const float x = left ? p.x : -p.x;  // the left side's x
    EXPECT_GE(x, -8) << (left ? "left" : "right");
    EXPECT_LE(x, -5) << (left ? "left" : "right");
    const std::string& from = item->gameObject()->name();
    EXPECT_TRUE(from.rfind("Cactus", 0) == 0) << from;
  }
}

TEST_F(SideObjectManagerTest, AKindWithoutItemsPlacesNothing) {
  LoadWithScenery();
  UntilLoaded();
  const size_t before = node().childCount();
  gm().mGameType = static_cast<GameType>(9);
  EXPECT_EQ(SideObjectManagerProbe::Spawn(side(), 50, true), nullptr);
  side().PlaceAlong({0, 0, 0}, {0, -10, 60});
  gm().mGameType = GameType::TypeGrass;
  side().grassOtherSide.clear();
  EXPECT_EQ(SideObjectManagerProbe::Spawn(side(), 50, true), nullptr);
  side().PlaceAlong({0, 0, 0}, {0, -10, 60});
  EXPECT_EQ(node().childCount(), before);
}

TEST_F(SideObjectManagerTest, EverySegmentIsLinedOnBothSidesOnItsGround) {
  LoadWithScenery();
  UntilLoaded();
  // The first segment (z -30 to 30) at the reset, then a second as the player passes its centre.
  player().transform().SetPosition({0, 0.6f, 1});
  Frames(2);
  ASSERT_EQ(planes().mPlaneIndex, 2);
  const std::string kind = [&] {
    switch (gm().mGameType) {
      case GameType::TypeGrass:
        return "Grass";
      case GameType::TypeFlower:
        return "Flower";
      case GameType::TypeRice:
        return "Rice";
      case GameType::TypeBluegrass:
        return "Blue";
      case GameType::TypeCactus:
        return "Cactus";
      case GameType::TypeSunflower:
        return "Sun";
    }
    return "";
  }();
  int perSegmentSide[2][2] = {{0, 0}, {0, 0}};
  for (GameObject* item : Items()) {
    const Vec3 p = item->transform().position();
    EXPECT_EQ(item->name().rfind(kind, 0), 0u) << item->name() << " in a race of " << kind;
    EXPECT_GE(std::fabs(p.x), 5);
    EXPECT_LE(std::fabs(p.x), 8);
    ASSERT_GE(p.z, -30);
    ASSERT_LT(p.z, 90);
    EXPECT_NEAR(p.y, -p.z / 6.0f, 1e-3f) << "on the ground line at z " << p.z;
    ++perSegmentSide[p.z < 30 ? 0 : 1][p.x < 0 ? 0 : 1];
  }
  // A gap of 6 to 10 along 60 units: at least five a side, at most ten.
  for (auto& segment : perSegmentSide)
    for (int count : segment) {
      EXPECT_GE(count, 5);
      EXPECT_LE(count, 10);
    }
}

TEST_F(SideObjectManagerTest, APassedItemGoesOneTenthOfASecondAfterThePlayerIsTenPast) {
  LoadWithScenery();
  UntilLoaded();
  gm().mGameType = GameType::TypeCactus;
  Ref<GameObject> item(SideObjectManagerProbe::Spawn(side(), 200, true)->gameObject());
  // Still standing while the player is at most 10 past it.
  player().transform().SetPosition({0, -200 / 6.0f + 0.6f, 209.9f});
  player().GetComponent<Rigidbody>()->SetKinematic(true);  // keep it where it is put
  Frames(30);
  ASSERT_TRUE(item);
  player().transform().SetPosition({0, -210 / 6.0f + 0.6f, 210.5f});
  Frames(6);  // the request was made in the first of these; 0.1 s has not passed
  EXPECT_TRUE(item);
  Frames(2);
  EXPECT_FALSE(item);
}

TEST_F(SideObjectManagerTest, NoItemOutlivesAReset) {
  LoadWithScenery();
  UntilLoaded();
  std::vector<Ref<GameObject>> before;
  for (GameObject* g : Items()) before.emplace_back(g);
  ASSERT_FALSE(before.empty());
  const size_t objects = scene->ObjectCount();
  for (int reset = 0; reset < 4; ++reset) {
    gm().GameReset();
    Frames(1);
    for (const auto& r : before) EXPECT_FALSE(r) << "an item of the last race survived";
    // Only the new first segment's items: the count does not grow race by race.
    for (GameObject* g : Items()) EXPECT_LT(g->transform().position().z, 30);
    before.clear();
    for (GameObject* g : Items()) before.emplace_back(g);
  }
  EXPECT_LE(scene->ObjectCount(), objects + 25) << "objects pile up across resets";
  // And a manager with nothing placed resets to nothing.
  side().ResetItems();
  Frames(1);
  EXPECT_EQ(node().childCount(), 0u);
  side().ResetItems();
  Frames(1);
  EXPECT_EQ(node().childCount(), 0u);
}

TEST_F(SideObjectManagerTest, PlacingTakesNothingFromTheRacesRandomSource) {
  LoadWithScenery("[1, 2]");  // many items, many draws
  UntilLoaded();
  Random::InitState(77);
  const uint32_t expected = Random::NextU32();
  Random::InitState(77);
  side().ResetItems();
  side().PlaceAlong({0, 0, 0}, {0, -10, 60});
  EXPECT_GT(node().childCount(), 60u);
  EXPECT_EQ(Random::NextU32(), expected);
}

TEST_F(SideObjectManagerTest, EveryRaceHasSceneryOfItsOwn) {
  LoadWithScenery();
  UntilLoaded();
  auto layout = [&] {
    std::vector<std::pair<std::string, Vec3>> out;
    for (GameObject* g : Items()) out.emplace_back(g->name(), g->transform().position());
    return out;
  };
  Random::InitState(5);
  side().ResetItems();
  side().PlaceAlong({0, 0, 0}, {0, -10, 60});
  const auto first = layout();
  side().ResetItems();
  side().PlaceAlong({0, 0, 0}, {0, -10, 60});
  const auto second = layout();
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace swathe
