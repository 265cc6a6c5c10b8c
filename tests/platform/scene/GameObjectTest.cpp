// The structure stamp of a subtree: it changes with every change to the
// subtree's objects, their order, names, components and activity, made by any
// path the scene offers, and stays put for everything else.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/scene/SceneTestSupport.hpp"
#include "platform/scene/Template.hpp"

namespace swathe {
namespace {

using test::Recorder;

constexpr double kFrame = 1.0 / 60.0;

// What a full walk of the subtree sees: every object in order, its name and
// activity, and its components.
using Seen = std::vector<std::tuple<const void*, std::string, bool, std::vector<const void*>>>;
void Walk(const GameObject& g, Seen& out) {
  std::vector<const void*> comps;
  for (const auto& c : g.components()) comps.push_back(c.get());
  out.emplace_back(&g, g.name(), g.activeInHierarchy(), comps);
  for (size_t i = 0; i < g.childCount(); ++i) Walk(*g.child(i), out);
}
Seen Walk(const GameObject& g) {
  Seen out;
  Walk(g, out);
  return out;
}

// The watched tree W (a with a1 below it, b) and a tree beside it, O (o1),
// that has just changed, so it holds the stamp clock's newest value.
struct Trees {
  explicit Trees(Scene& s, const TemplateDef& def) : scene(s), def(def) {
    w = s.CreateObject("W");
    a = s.CreateObject("a", w);
    a1 = s.CreateObject("a1", a);
    a1->AddComponent<Recorder>();
    b = s.CreateObject("b", w);
    o = s.CreateObject("O");
    o1 = s.CreateObject("o1", o);
  }
  Scene& scene;
  const TemplateDef& def;
  GameObject *w, *a, *a1, *b, *o, *o1;
};

struct Case {
  const char* what;
  std::function<void(Trees&)> change;
  bool inside;  // true: the change is in W's subtree
};

class StructureStampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RegisterTestComponents();
    ASSERT_FALSE(lib.AddTemplateText(
        "Thing", R"({"children": [{"name": "Part", "components": [{"type": "Recorder"}]}]})",
        "thing.json"));
    ASSERT_FALSE(lib.Link());
  }
  TemplateLibrary lib;
};

TEST_F(StructureStampTest, EveryChangeAWalkWouldSeeGivesANewStampAndNothingElseDoes) {
  const std::vector<Case> cases = {
      {"a grandchild made", [](Trees& t) { t.scene.CreateObject("new", t.a1); }, true},
      {"a component added", [](Trees& t) { t.a1->AddComponent<Recorder>(); }, true},
      {"a component destroyed",
       [](Trees& t) {
         t.scene.Destroy(t.a1->GetComponent<Recorder>());
         t.scene.Frame(kFrame);
       },
       true},
      {"an object destroyed at the frame's end",
       [](Trees& t) {
         t.scene.Destroy(t.a1);
         t.scene.Frame(kFrame);
       },
       true},
      {"an object destroyed after a delay",
       [](Trees& t) {
         t.scene.Destroy(t.a1, 0.01f);
         t.scene.Frame(kFrame);
       },
       true},
      {"an object destroyed now", [](Trees& t) { t.scene.DestroyImmediate(t.a1); }, true},
      {"a tree destroyed in parts",
       [](Trees& t) {
         t.scene.DestroyInParts(t.a);
         t.scene.Frame(kFrame);
       },
       true},
      {"a tree freed later",
       [](Trees& t) {
         t.scene.DestroyAndFreeLater(t.a);
         t.scene.Frame(kFrame);
       },
       true},
      {"a freshly changed object moved in", [](Trees& t) { t.o1->SetParent(t.a1); }, true},
      {"an object moved out", [](Trees& t) { t.a1->SetParent(t.o); }, true},
      {"an object moved to the top", [](Trees& t) { t.a1->SetParent(nullptr); }, true},
      {"an object moved within", [](Trees& t) { t.a1->SetParent(t.b); }, true},
      {"the child order", [](Trees& t) { t.b->SetSiblingIndex(0); }, true},
      {"a child sent last", [](Trees& t) { t.a->SetParent(t.w); }, true},
      {"a name", [](Trees& t) { t.a1->SetName("renamed"); }, true},
      {"a child switched off", [](Trees& t) { t.a->SetActive(false); }, true},
      {"a template made below", [](Trees& t) { t.scene.Instantiate(t.def, t.a1); }, true},
      {"a template placed below",
       [](Trees& t) { t.scene.Instantiate(t.def, Vec3(1, 2, 3), Quat(1, 0, 0, 0), t.a1); }, true},
      {"a prepared tree placed below",
       [](Trees& t) {
         const Ref<GameObject> p = t.scene.Prepare(t.def);
         t.scene.InstantiatePrepared(p, Vec3(0), Quat(1, 0, 0, 0), t.a1);
       },
       true},

      {"an object made beside", [](Trees& t) { t.scene.CreateObject("new", t.o1); }, false},
      {"a component added beside", [](Trees& t) { t.o1->AddComponent<Recorder>(); }, false},
      {"a tree beside switched off", [](Trees& t) { t.o->SetActive(false); }, false},
      {"a template made beside", [](Trees& t) { t.scene.Instantiate(t.def, t.o); }, false},
      {"a tree prepared", [](Trees& t) { t.scene.Prepare(t.def); }, false},
      {"a tree prepared in slices",
       [](Trees& t) {
         Scene::PrepareJob job;
         job.def = &t.def;
         while (!t.scene.PrepareSome(job, 1)) {
         }
       },
       false},
      {"poses moved",
       [](Trees& t) {
         t.a1->transform().SetPosition(Vec3(4, 5, 6));
         t.w->transform().SetLocalRotation(EulerDegrees(0, 30, 0));
       },
       false},
      {"the same name again", [](Trees& t) { t.a1->SetName("a1"); }, false},
      {"an empty frame", [](Trees& t) { t.scene.Frame(kFrame); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    Trees t(scene, *lib.Find("Thing"));
    scene.Frame(kFrame);
    // Two readers: one has just read the newest stamp, one an older one.
    const uint64_t before = t.w->structureStamp();
    const Seen seen = Walk(*t.w);
    c.change(t);
    const bool walkSees = Walk(*t.w) != seen;
    ASSERT_EQ(walkSees, c.inside) << "the case changes what it says";
    EXPECT_EQ(t.w->structureStamp() != before, c.inside);
    // A second change after reading the new stamp is seen as well.
    if (c.inside) {
      const uint64_t after = t.w->structureStamp();
      EXPECT_EQ(t.w->structureStamp(), after) << "reading changes nothing";
      scene.CreateObject("again", t.w);
      EXPECT_NE(t.w->structureStamp(), after);
    }
  }
}

TEST_F(StructureStampTest, ReadersOfDifferentTreesEachSeeTheirOwnChanges) {
  Scene scene;
  GameObject* left = scene.CreateObject("left");
  GameObject* right = scene.CreateObject("right");
  GameObject* deep = scene.CreateObject("deep", scene.CreateObject("mid", left));
  uint64_t l = left->structureStamp();
  uint64_t r = right->structureStamp();
  uint64_t d = deep->structureStamp();
  // Changes in turn, each read by every reader before the next one.
  for (int i = 0; i < 5; ++i) {
    deep->AddComponent<Recorder>();
    EXPECT_NE(left->structureStamp(), l);
    EXPECT_NE(deep->structureStamp(), d);
    EXPECT_EQ(right->structureStamp(), r);
    l = left->structureStamp();
    d = deep->structureStamp();
    scene.CreateObject("more", right);
    EXPECT_EQ(left->structureStamp(), l);
    EXPECT_EQ(deep->structureStamp(), d);
    EXPECT_NE(right->structureStamp(), r);
    r = right->structureStamp();
  }
  // Moving the right tree under the deep object changes both ends, not the stay-at-home.
  const uint64_t mid = deep->parent()->structureStamp();
  right->SetParent(deep);
  EXPECT_NE(left->structureStamp(), l);
  EXPECT_NE(deep->structureStamp(), d);
  EXPECT_NE(deep->parent()->structureStamp(), mid);
  EXPECT_EQ(right->structureStamp(), r) << "its own subtree is as it was";
}

// Placing in world space under a parent inverts the parent's world matrix;
// the inversion is kept while the parent stands still. Each placement must
// give exactly what a fresh inversion gives, however the parent changed
// between: moved, turned, moved by its own parent, or gone and replaced by
// another object (perhaps at the same address, with the same first stamp).
TEST(TransformTest, WorldPlacementBelowAParentIsExactAfterEveryChangeOfTheParent) {
  Scene scene;
  GameObject* grand = scene.CreateObject("grand");
  GameObject* parent = scene.CreateObject("parent", grand);
  GameObject* child = scene.CreateObject("child", parent);
  GameObject* other = scene.CreateObject("other", scene.CreateObject("otherParent"));
  auto place = [&](const char* after) {
    SCOPED_TRACE(after);
    for (const Vec3& p : {Vec3(1, 2, 3), Vec3(-7, 0.5f, 11)}) {
      const Mat4 fresh = glm::inverse(child->transform().parent()->localToWorld());
      child->transform().SetPosition(p);
      EXPECT_EQ(child->transform().localPosition(), Vec3(fresh * Vec4(p, 1.0f)));
      // Another parent asked in between must not be taken for this one.
      other->transform().SetPosition(p);
      EXPECT_EQ(other->transform().localPosition(),
                Vec3(glm::inverse(other->parent()->transform().localToWorld()) * Vec4(p, 1.0f)));
      const Mat4 own = glm::inverse(child->transform().localToWorld());
      EXPECT_EQ(child->transform().worldToLocal(), own);
      EXPECT_EQ(child->transform().InverseTransformPoint(p), Vec3(own * Vec4(p, 1.0f)));
    }
  };
  place("first");
  parent->transform().SetLocalPosition(Vec3(4, -1, 2));
  place("the parent moved");
  parent->transform().SetLocalRotation(EulerDegrees(20, 45, -10));
  parent->transform().SetLocalScale(Vec3(2, 0.5f, 1));
  place("the parent turned and scaled");
  grand->transform().SetLocalPosition(Vec3(0, 9, 0));
  place("the grandparent moved");
  other->parent()->transform().SetLocalRotation(EulerDegrees(0, 90, 0));
  place("the other parent turned");
  // Replaced: a new parent, made fresh as the old one was.
  for (int i = 0; i < 3; ++i) {
    scene.DestroyImmediate(child->parent());
    GameObject* fresh = scene.CreateObject("parent", grand);
    fresh->transform().SetLocalPosition(Vec3(static_cast<float>(i), 3, -2));
    fresh->transform().SetLocalRotation(EulerDegrees(0, 30.0f * i, 0));
    child = scene.CreateObject("child", fresh);
    place("the parent replaced");
  }
}

class Marker : public Component {};
class SubMarker : public Marker {};

// A kept lookup answers as the lookup itself after every kind of change.
TEST(CachedComponentTest, AKeptLookupAnswersAsAFreshOneAfterEveryChange) {
  Scene scene;
  GameObject* top = scene.CreateObject("top");
  GameObject* mid = scene.CreateObject("mid", top);
  GameObject* g = scene.CreateObject("g", mid);
  GameObject* other = scene.CreateObject("other");
  CachedComponent<Marker> own, up;
  auto check = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(own.Get(g), g->GetComponent<Marker>());
    EXPECT_EQ(up.InParent(g), g->GetComponentInParent<Marker>());
    // Asked twice with nothing between: the same answer.
    EXPECT_EQ(own.Get(g), g->GetComponent<Marker>());
    EXPECT_EQ(up.InParent(g), g->GetComponentInParent<Marker>());
  };
  check("nothing there");
  g->AddComponent<Recorder>();
  check("another kind added");
  Marker* onMid = mid->AddComponent<SubMarker>();
  check("a derived kind on the parent");
  Marker* onG = g->AddComponent<Marker>();
  check("one on the object");
  scene.Destroy(onG);
  check("destroyed at the frame's end, not yet");
  scene.Frame(kFrame);
  check("destroyed");
  g->SetParent(other);
  check("moved to another tree");
  other->AddComponent<Marker>();
  check("one on the new parent");
  g->SetParent(mid);
  check("moved back");
  scene.Destroy(onMid);
  scene.Frame(kFrame);
  check("the parent's destroyed");
  top->AddComponent<Marker>();
  check("one on the topmost");
  top->SetParent(other);
  check("the whole tree moved under another");
  mid->SetParent(nullptr);
  check("the parent moved out to the top");
  EXPECT_EQ(own.Get(nullptr), nullptr);
  EXPECT_EQ(up.InParent(nullptr), nullptr);

  // Another object, and one destroyed since.
  GameObject* fresh = scene.CreateObject("fresh");
  Marker* m = fresh->AddComponent<Marker>();
  EXPECT_EQ(own.Get(fresh), m);
  scene.DestroyImmediate(fresh);
  GameObject* again = scene.CreateObject("again");
  EXPECT_EQ(own.Get(again), nullptr);
  // A copy (a component cloned from a template) keeps nothing of the original.
  EXPECT_EQ(own.Get(other), other->GetComponent<Marker>());
  CachedComponent<Marker> copy = own;
  EXPECT_EQ(copy.Get(g), g->GetComponent<Marker>());
}

// Inside the hooks of a teardown a kept lookup sees each component go as it goes.
class Watcher : public Component {
 public:
  CachedComponent<Marker>* cache = nullptr;
  std::vector<bool>* same = nullptr;
  void OnDestroy() override {
    same->push_back(cache->Get(gameObject()) == gameObject()->GetComponent<Marker>());
  }
};

TEST(CachedComponentTest, AKeptLookupFollowsATeardownStepByStep) {
  Scene scene;
  GameObject* g = scene.CreateObject("g");
  CachedComponent<Marker> cache;
  std::vector<bool> same;
  // Heard before the marker goes and after.
  for (int i = 0; i < 3; ++i) {
    if (i == 1) {
      g->AddComponent<Marker>();
      continue;
    }
    auto* w = g->AddComponent<Watcher>();
    w->cache = &cache;
    w->same = &same;
  }
  ASSERT_NE(cache.Get(g), nullptr);
  scene.DestroyImmediate(g);
  EXPECT_EQ(same, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace swathe
