/*
 * Loads small JSON scenes holding an object pooler and a prefab manager, then checks how pools
 * fill, hand objects out and take them back. Loading is spread over frames, so a test loads its
 * pools, runs enough frames, and only then asks for objects. An object waits inactive under the
 * pooler, leaves it when handed out, and returns through the pooler or the prefab manager. The
 * load callback and the pooler instance are static, so the fixture sets and clears the callback
 * around each test.
 */
#include "core/ObjectPooler.hpp"
#include "core/PrefabManager.hpp"
#include "support/CoreTestSupport.hpp"

namespace swathe {
namespace {

class ObjectPoolerTest : public test::CoreTest {
 protected:
  // The templates are added here because the scenes loaded later refer to them by name in
  // "Prefab".
  void SetUp() override {
    CoreTest::SetUp();
    AddTemplate("Burst", R"({"children": [{"name": "a"}, {"name": "b"}]})");
    AddTemplate("Spark", R"({})");
    ObjectPooler::LoadAsnyPoolCallback = [this] {
      // Scene time, not wall time, is recorded, so the timing check does not depend on the
      // machine's speed.
      callbackAt = scene->clock().time;
      ++callbacks;
    };
  }
  void TearDown() override {
    // The callback captures this fixture; left set, it would point at a destroyed object in the
    // next test.
    ObjectPooler::LoadAsnyPoolCallback = nullptr;
    CoreTest::TearDown();
  }
  // `pools` is the text of a JSON array, spliced in as the pooler's list. The prefab manager is
  // there for the tests that hand objects back through it.
  void LoadPools(const std::string& pools) {
    LoadScene(R"({"objects": [{"name": "Pools", "components": [{"type": "ObjectPooler",
        "PooledObjects": )" +
              pools + R"(}, {"type": "PrefabManager"}]}]})");
  }
  // Valid only once a scene with a pooler is loaded, as the instance is dereferenced unchecked.
  ObjectPooler& pooler() { return *ObjectPooler::instance; }
  double callbackAt = -1;
  int callbacks = 0;
};

TEST_F(ObjectPoolerTest, LoadsOnePoolEvery50msThenCallsBackOnce) {
  LoadPools(R"([{"Name": "Burst", "Prefab": "Burst", "SpwanNum": 3},
                {"Name": "Spark", "Prefab": "Spark"},
                {"Name": "Other", "Prefab": "Spark", "SpwanNum": 1}])");
  // One second of frames, far past the last load, so a repeated callback would show in the count.
  Frames(60);
  EXPECT_EQ(callbacks, 1);
  // Three pools at 0.05 s each give 0.15 s; the upper bound leaves two frames of slack, about
  // 0.183 s.
  EXPECT_GE(callbackAt, 0.15 - 1e-6);
  EXPECT_LT(callbackAt, 0.15 + 2.0 / 60);
  ASSERT_NE(pooler().FindPool("Burst"), nullptr);
  EXPECT_EQ(pooler().FindPool("Burst")->listGameObjects.size(), 3u);
  EXPECT_EQ(pooler().FindPool("Spark")->listGameObjects.size(), 2u);  // SpwanNum defaults to 2
  for (const auto& r : pooler().FindPool("Burst")->listGameObjects) {
    EXPECT_FALSE(r->activeSelf());
    EXPECT_EQ(r->parent(), pooler().gameObject());
  }
}

TEST_F(ObjectPoolerTest, EmptyListCallsBackAtOnceAndNullPrefabIsLogged) {
  LoadPools("[]");
  Frames(1);
  EXPECT_EQ(callbacks, 1);
  // An empty template handle makes no pool whatever the count, so the later request finds no pool
  // and returns null.
  pooler().InitPoolTemplate("Nothing", TemplateOf<GameObject>(), 3);
  EXPECT_TRUE(Log::Contains("Cannot create pool Nothing with a null prefab"));
  EXPECT_EQ(pooler().FindPool("Nothing"), nullptr);
  EXPECT_EQ(pooler().GetPooledGameObject("Nothing"), nullptr);
  EXPECT_TRUE(
      Log::Contains("Trying to get pooled object Nothing, but the pool has not been created"));
}

TEST_F(ObjectPoolerTest, FullPoolGrowsAndReleasedObjectsComeBack) {
  // An explicit 0 overrides the default count: the pool exists but is empty, and the first request
  // has to grow it.
  LoadPools(R"([{"Name": "Spark", "Prefab": "Spark", "SpwanNum": 0}])");
  Frames(10);
  GameObject* a = pooler().GetPooledGameObject("Spark");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pooler().FindPool("Spark")->listGameObjects.size(), 1u);
  GameObject* b = pooler().GetPooledGameObject("Spark");
  EXPECT_NE(a, b);
  EXPECT_EQ(pooler().FindPool("Spark")->listGameObjects.size(), 2u);
  // Moved off the origin so that the position reset on return can be seen.
  a->transform().SetPosition({5, 5, 5});
  PrefabManager::Instance->RecyclePoolObj(a);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_EQ(a->transform().position(), Vec3(0));
  EXPECT_EQ(a->parent(), pooler().gameObject());
  // `b` is still out, so `a` is the one free object and must come back instead of a third being
  // made.
  GameObject* again = pooler().GetPooledGameObject("Spark", {1, 2, 3}, Quat(1, 0, 0, 0));
  EXPECT_EQ(again, a);
  EXPECT_TRUE(again->activeSelf());
  EXPECT_EQ(again->parent(), nullptr);
  EXPECT_EQ(again->transform().position(), Vec3(1, 2, 3));
}

TEST_F(ObjectPoolerTest, ObjectsOfNoPoolAreDestroyedWhenHandedIn) {
  LoadPools(R"([{"Name": "Spark", "Prefab": "Spark", "SpwanNum": 1}])");
  Frames(10);
  GameObject* stray = scene->CreateObject("stray");
  // The references turn false once their object is destroyed, which the raw pointers cannot show.
  Ref<GameObject> strayRef(stray);
  GameObject* pooled = pooler().GetPooledGameObject("Spark");
  Ref<GameObject> pooledRef(pooled);
  EXPECT_TRUE(pooler().IsPooled(pooled));
  EXPECT_FALSE(pooler().IsPooled(stray));
  pooler().DestroyGameObject(stray);
  pooler().DestroyGameObject(pooled);
  EXPECT_FALSE(stray->activeSelf());
  // Destruction completes with the frame; until then the stray is merely inactive.
  Frames(1);
  EXPECT_FALSE(strayRef);
  ASSERT_TRUE(pooledRef);
  // The pool holds one object, so getting the same pointer back proves reuse, not growth.
  EXPECT_EQ(pooler().GetPooledGameObject("Spark"), pooled);
}

TEST_F(ObjectPoolerTest, APoolsObjectIsFoundUnderWhateverTreeItWasPutIn) {
  LoadPools(R"([{"Name": "Spark", "Prefab": "Spark", "SpwanNum": 1},
                {"Name": "Burst", "Prefab": "Burst", "SpwanNum": 1}])");
  Frames(10);
  GameObject* track = scene->CreateObject("track");
  GameObject* row = scene->CreateObject("row", track);
  GameObject* crop = scene->CreateObject("crop", row);
  GameObject* beside = scene->CreateObject("beside");
  EXPECT_FALSE(pooler().HasPooledUnder(*track));
  EXPECT_TRUE(pooler().HasPooledUnder(*pooler().gameObject())) << "while they wait";

  // Taken and put deep in the track: found from every object above it, not beside.
  GameObject* spark = pooler().GetPooledGameObject("Spark");
  spark->SetParent(crop);
  for (GameObject* g : {crop, row, track}) EXPECT_TRUE(pooler().HasPooledUnder(*g)) << g->name();
  EXPECT_TRUE(pooler().HasPooledUnder(*spark));
  EXPECT_FALSE(pooler().HasPooledUnder(*beside));
  // A child of one of the pool's objects is not itself the pool's.
  GameObject* burst = pooler().GetPooledGameObject("Burst");
  // Only the child moves under `beside`; the pooled parent stays where it was.
  burst->child(0)->SetParent(beside);
  EXPECT_FALSE(pooler().HasPooledUnder(*beside));

  // Handed back: the track holds nothing of the pools; a pool made again
  // keeps counting its old objects, as IsPooled does.
  PrefabManager::Instance->RecyclePoolObj(spark);
  EXPECT_FALSE(pooler().HasPooledUnder(*track));
  // Copied out first, because making the pool again replaces the one this is read from.
  const TemplateOf<GameObject> prefab = pooler().FindPool("Spark")->prefab;
  pooler().InitPoolTemplate("Spark", prefab, 1);
  spark->SetParent(row);
  EXPECT_TRUE(pooler().IsPooled(spark));
  EXPECT_TRUE(pooler().HasPooledUnder(*track));
  // Immediate destruction, so the lookup must already miss the object with no frame run in
  // between.
  scene->DestroyImmediate(spark);
  EXPECT_FALSE(pooler().HasPooledUnder(*track)) << "a destroyed one is no longer anywhere";
}

TEST_F(ObjectPoolerTest, ReusedObjectLosesChildrenItGainedWhileOut) {
  LoadPools(R"([{"Name": "Burst", "Prefab": "Burst", "SpwanNum": 1}])");
  Frames(10);
  GameObject* g = pooler().GetPooledGameObject("Burst");
  GameObject* extra = scene->CreateObject("extra", g);
  pooler().DestroyGameObject(g);
  GameObject* again = pooler().GetPooledGameObject("Burst");
  ASSERT_EQ(again, g);
  // The template's own "a" and "b" remain; the third child, `extra`, is detached and switched off.
  EXPECT_EQ(again->childCount(), 2u);
  EXPECT_EQ(extra->parent(), nullptr);
  EXPECT_FALSE(extra->activeSelf());
}

TEST_F(ObjectPoolerTest, LaterPoolOfTheSameNameReplacesTheEarlier) {
  LoadPools(R"([{"Name": "X", "Prefab": "Burst", "SpwanNum": 1},
                {"Name": "X", "Prefab": "Spark", "SpwanNum": 1}])");
  Frames(20);
  // The two entries use different templates, so the object's name tells which pool answered.
  GameObject* g = pooler().GetPooledGameObject("X");
  EXPECT_EQ(g->name(), "Spark");
  // The first pool's object stays parked under the pooler, never handed out.
  EXPECT_NE(pooler().gameObject()->FindChild("Burst"), nullptr);
}

TEST_F(ObjectPoolerTest, PrefabLookupsByIdReturnNoneOutOfRange) {
  AddTemplate("CarA", "{}");
  AddTemplate("CarB", "{}");
  LoadScene(R"({"objects": [{"name": "M", "components": [{"type": "PrefabManager", "cutterDatas": [
      {"id": "001", "cutterPrefab": "CarA"}, {"id": "002"}, {"id": "003", "cutterPrefab": "CarB"}]}]}]})");
  PrefabManager* pm = PrefabManager::Instance.Get();
  ASSERT_NE(pm, nullptr);
  // This lookup takes a zero-based position in the list, not the "id" text: 2 gives record "003"
  // and so CarB, while 3 is one past the end.
  EXPECT_EQ(pm->GetPlayerPrefabByID(-1), nullptr);
  EXPECT_EQ(pm->GetPlayerPrefabByID(3), nullptr);
  ASSERT_NE(pm->GetPlayerPrefabByID(2), nullptr);
  EXPECT_EQ(pm->GetPlayerPrefabByID(2)->name(), "CarB");
  EXPECT_EQ(pm->GetPlayerPrefabByID(1), nullptr);  // a record without a template
  // This one matches the "id" text instead, so "001" finds the record at position 0.
  ASSERT_NE(pm->GetCutterPrefabByID("001"), nullptr);
  EXPECT_EQ(pm->GetCutterPrefabByID("001")->name(), "CarA");
  EXPECT_EQ(pm->GetCutterPrefabByID("999"), nullptr);
}

}  // namespace
}  // namespace swathe
