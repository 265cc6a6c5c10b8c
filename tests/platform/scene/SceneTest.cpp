#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/base/Log.hpp"
#include "platform/scene/RoutineScheduler.hpp"
#include "platform/scene/SceneTestSupport.hpp"
#include "platform/scene/Time.hpp"

namespace swathe {
namespace {

using test::Journal;
using test::Recorder;

constexpr double kFrame = 1.0 / 60.0;

class SceneTest : public ::testing::Test {
 protected:
  // The journal and the log capture live outside the fixture, so entries from an earlier test
  // would still be there without these clears.
  void SetUp() override {
    test::RegisterTestComponents();
    Journal().clear();
    Log::ClearCapture();
  }
  // Journal entries of one label, in order.
  static std::vector<std::string> Of(const std::string& label) {
    std::vector<std::string> out;
    // The dot belongs to the prefix: label "s" matches "s.Start" but not the plain "spawn" entry
    // that Spawner writes. The label and its dot are then cut off, leaving "Start".
    for (const auto& e : Journal())
      if (e.rfind(label + ".", 0) == 0) out.push_back(e.substr(label.size() + 1));
    return out;
  }
  // The test framework builds a new fixture for each test, so every test here starts with an empty
  // scene.
  Scene scene;
};

// The label is set after AddComponent returns. On an active object Awake and OnEnable have run by
// then under the default label, so a test that wants them under its own label adds the recorder
// while the object is inactive.
Recorder* AddRecorder(GameObject* g, const std::string& label) {
  auto* r = g->AddComponent<Recorder>();
  r->label = label;
  return r;
}

TEST_F(SceneTest, FrameOrderOfAFreshObject) {
  GameObject* g = scene.CreateObject("g");
  // Created active: the creation hooks run at once, with the label still default.
  Journal().clear();
  // Switching the object off holds back the hooks until the label is set, so Awake and OnEnable
  // are recorded as "a".
  g->SetActive(false);
  AddRecorder(g, "a");
  g->SetActive(true);
  // With the physics step as long as the frame, one frame is expected to give one FixedUpdate,
  // which keeps the hook list exact.
  scene.clock().fixedDeltaTime = 1.0f / 60.0f;
  scene.Frame(kFrame);
  EXPECT_EQ(Of("a"), (std::vector<std::string>{"Awake", "OnEnable", "Start", "FixedUpdate",
                                               "Update", "LateUpdate"}));
  scene.Frame(kFrame);
  // Six entries from the first frame plus FixedUpdate, Update and LateUpdate from the second make
  // nine.
  EXPECT_EQ(Of("a").size(), 9u);  // Start only once
}

// Makes a child object with a Recorder during its own Update, once.
class Spawner : public Component {
 public:
  bool done = false;
  void Update() override {
    // Without this guard each frame would add another object, and the counts of Start and Update
    // under "s" would grow.
    if (done) return;
    done = true;
    Journal().push_back("spawn");
    GameObject* g = scene().CreateObject("spawned");
    // Inactive while the label is set, so that Awake and OnEnable are recorded under "s" when the
    // object is switched on again.
    g->SetActive(false);
    auto* r = g->AddComponent<Recorder>();
    r->label = "s";
    g->SetActive(true);
  }
};

TEST_F(SceneTest, ObjectMadeDuringAFrameStartsBeforeItsFirstHook) {
  scene.CreateObject("spawner")->AddComponent<Spawner>();
  scene.Frame(kFrame);
  // Made during Update: Awake/OnEnable at once, Start before the LateUpdate
  // of the same frame, and no Update in the frame that made it.
  std::vector<std::string> s = Of("s");
  ASSERT_GE(s.size(), 3u);
  EXPECT_EQ(s[0], "Awake");
  EXPECT_EQ(s[1], "OnEnable");
  EXPECT_EQ(s[2], "Start");
  EXPECT_EQ(std::count(s.begin(), s.end(), "Update"), 0);
  scene.Frame(kFrame);
  s = Of("s");
  EXPECT_EQ(std::count(s.begin(), s.end(), "Start"), 1);
  EXPECT_EQ(std::count(s.begin(), s.end(), "Update"), 1);
}

TEST_F(SceneTest, InactiveObjectsWakeOnFirstActivation) {
  GameObject* parent = scene.CreateObject("p");
  parent->SetActive(false);
  // A child made under an inactive parent keeps its own active flag but is inactive in the
  // hierarchy. The hierarchy state decides whether hooks run, so nothing is recorded until the
  // parent wakes.
  GameObject* child = scene.CreateObject("c", parent);
  AddRecorder(child, "c");
  EXPECT_TRUE(Of("c").empty());
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  parent->SetActive(true);
  EXPECT_EQ(Of("c"), (std::vector<std::string>{"Awake", "OnEnable"}));
  parent->SetActive(false);
  EXPECT_EQ(Of("c").back(), "OnDisable");
  scene.Frame(kFrame);
  // The three entries are Awake, OnEnable and OnDisable.
  EXPECT_EQ(Of("c").size(), 3u);  // an inactive object gets no Start or Update
}

TEST_F(SceneTest, DisabledComponentDefersStartUntilEnabled) {
  GameObject* g = scene.CreateObject("g");
  Recorder* r = AddRecorder(g, "r");
  // Awake has already run here, but Start has not. Disabling must put Start off without losing it,
  // so the first enabled frame runs both Start and Update.
  r->SetEnabled(false);
  scene.Frame(kFrame);
  const auto before = Of("r");
  EXPECT_EQ(std::count(before.begin(), before.end(), "Start"), 0);
  r->SetEnabled(true);
  scene.Frame(kFrame);
  const auto seq = Of("r");
  EXPECT_EQ(std::count(seq.begin(), seq.end(), "Start"), 1);
  EXPECT_EQ(std::count(seq.begin(), seq.end(), "Update"), 1);
}

TEST_F(SceneTest, HandlesReadEmptyAfterDestructionAtTheEndOfTheFrame) {
  GameObject* g = scene.CreateObject("g");
  GameObject* child = scene.CreateObject("child", g);
  Recorder* r = AddRecorder(child, "r");
  // Only the parent is destroyed below. The handles to the child and to the child's component show
  // that destruction reaches the whole subtree.
  Ref<GameObject> hg(g), hc(child);
  Ref<Recorder> hr(r);
  scene.Destroy(g);
  EXPECT_TRUE(hg);  // still there until the frame ends
  EXPECT_TRUE(g->destroyPending());
  scene.Frame(kFrame);
  EXPECT_FALSE(hg);
  EXPECT_FALSE(hc);
  EXPECT_FALSE(hr);
  EXPECT_EQ(hr.Get(), nullptr);
  EXPECT_EQ(Of("r").back(), "OnDestroy");
  EXPECT_EQ(scene.ObjectCount(), 0u);
}

// Destroys another object from its Update and checks that object's handle later.
class Killer : public Component {
 public:
  // Held as a Ref, since a plain pointer would dangle once the victim is freed and could not be
  // tested in later frames.
  Ref<GameObject> victim;
  int framesSeenEmpty = 0;
  bool killed = false;
  void Update() override {
    if (!killed) {
      killed = true;
      scene().Destroy(victim.Get());
      // Destruction waits for the end of the frame: the victim still reads valid here.
      EXPECT_TRUE(victim);
      return;
    }
    if (!victim) ++framesSeenEmpty;
  }
};

// Counts its own destructions.
class Counted : public Component {
 public:
  static inline int destroyed = 0;
  // Counting in the destructor rather than in OnDestroy shows when the memory is given back, which
  // may be frames after the hooks have run.
  ~Counted() override { ++destroyed; }
};

// glibc's own allocator only: a sanitizer build brings its own, which keeps
// no small blocks aside.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// Small blocks freed with a few hundred objects (a segment's rows taken apart)
// are sorted back into the heap by the next frame, before its destructions:
// they do not pile up for whichever later frame makes the next big request.
// Frames that free little leave them aside, for the next small requests.
TEST_F(SceneTest, SmallBlocksFreedWithManyObjectsAreSortedBackByTheNextFrame) {
  scene.Frame(kFrame);
  auto freeSmallBlocks = [] {
    std::vector<void*> blocks;
    for (int i = 0; i < 4000; ++i) blocks.push_back(std::malloc(48));
    for (void* b : blocks) std::free(b);
  };
  struct Case {
    const char* name;
    int objects;  // destroyed in the first frame
    bool sorted;  // the blocks are sorted in by the end of the next
  };
  for (const Case& c : {Case{"nothing destroyed", 0, false}, Case{"a few objects", 20, false},
                        Case{"a row of crops", 300, true}, Case{"a segment", 3000, true}}) {
    SCOPED_TRACE(c.name);
    GameObject* top = scene.CreateObject("top");
    for (int i = 1; i < c.objects; ++i) scene.CreateObject("kid", top);
    scene.Frame(kFrame);
    if (c.objects > 0) scene.Destroy(top);
    scene.Frame(kFrame);
    freeSmallBlocks();
    ASSERT_GT(mallinfo2().fsmblks, 48u * 1000) << "freed small blocks are kept aside";
    scene.Frame(kFrame);
    if (c.sorted) {
      EXPECT_LT(mallinfo2().fsmblks, 48u * 100) << "sorted back in";
    } else {
      EXPECT_GT(mallinfo2().fsmblks, 48u * 1000) << "kept aside for reuse";
    }
    if (c.objects == 0) scene.Destroy(top);
    scene.Frame(kFrame);
    scene.Frame(kFrame);
  }
}
#endif

// A big tree destroyed with DestroyAndFreeLater is gone for the game at the
// end of the frame (hooks, handles, counts) and gives its memory back over
// the next frames; a scene that ends frees what is left.
TEST_F(SceneTest, ATreeFreedLaterIsGoneAtOnceAndFreedOverFrames) {
  // The counter is shared by all instances and outlives the scene, so it starts again from zero
  // here.
  Counted::destroyed = 0;
  {
    Scene local;
    GameObject* top = local.CreateObject("top");
    AddRecorder(top, "top");
    std::vector<Ref<GameObject>> kids;
    for (int i = 0; i < 1500; ++i) {
      GameObject* g = local.CreateObject("kid", top);
      g->AddComponent<Counted>();
      kids.emplace_back(g);
    }
    const size_t count = local.ObjectCount();
    Ref<GameObject> topRef(top);
    // Drops the entries from setup, so what follows comes from the frame that destroys the tree.
    Journal().clear();
    local.DestroyAndFreeLater(top);
    EXPECT_TRUE(topRef) << "until the end of the frame";
    local.Frame(kFrame);
    const std::vector<std::string> hooks = Of("top");
    ASSERT_GE(hooks.size(), 2u);
    // Only the last two entries are compared, because the same frame may record its ordinary hooks
    // before the destruction at its end.
    EXPECT_EQ(std::vector<std::string>(hooks.end() - 2, hooks.end()),
              (std::vector<std::string>{"OnDisable", "OnDestroy"}));
    EXPECT_FALSE(topRef);
    for (const Ref<GameObject>& k : kids) EXPECT_FALSE(k);
    // 1500 children and the top object itself make 1501. They leave the count together, although
    // many are still waiting to be freed.
    EXPECT_EQ(local.ObjectCount(), count - 1501);
    EXPECT_EQ(local.Find("kid"), nullptr);
    EXPECT_LT(Counted::destroyed, 1500) << "not all freed in the frame";
    EXPECT_GT(Counted::destroyed, 0);
    local.Frame(kFrame);
    // A second frame must not finish the job either. That leaves objects for the scene's
    // destructor, which the count after the block relies on.
    EXPECT_LT(Counted::destroyed, 1500);
  }
  EXPECT_EQ(Counted::destroyed, 1500);
}

// A whole track given to DestroyInParts leaves the race at the end of the
// frame (disabled, out of the scene's roots and searches) and is destroyed
// over the following frames, a slice a frame, every OnDestroy on the way.
TEST_F(SceneTest, ATreeDestroyedInPartsLeavesAtOnceAndGoesOverFrames) {
  Counted::destroyed = 0;
  {
    Scene local;
    GameObject* track = local.CreateObject("track");
    AddRecorder(track, "track");
    std::vector<Ref<GameObject>> crops;
    for (int r = 0; r < 12; ++r) {
      GameObject* row = local.CreateObject("row", track);
      for (int i = 0; i < 1000; ++i) {
        GameObject* g = local.CreateObject("crop", row);
        g->AddComponent<Counted>();
        crops.emplace_back(g);
      }
    }
    AddRecorder(crops.back().Get(), "last");
    const size_t count = local.ObjectCount();
    Ref<GameObject> trackRef(track);
    Journal().clear();
    local.DestroyInParts(track);
    EXPECT_TRUE(track->activeInHierarchy()) << "until the end of the frame";
    local.Frame(kFrame);
    // The hooks after the frame's own (Start, Update, LateUpdate).
    auto after = [](std::vector<std::string> hooks) {
      auto late = std::find(hooks.begin(), hooks.end(), "LateUpdate");
      return std::vector<std::string>(late == hooks.end() ? hooks.begin() : late + 1, hooks.end());
    };
    EXPECT_EQ(after(Of("track")), (std::vector<std::string>{"OnDisable"}));
    EXPECT_TRUE(local.Roots().empty());
    EXPECT_EQ(local.Find("crop"), nullptr);
    ASSERT_TRUE(trackRef) << "taken apart later";
    EXPECT_FALSE(trackRef->activeInHierarchy());

    // Not all in one frame, and the last objects made go first.
    size_t gone = 0;
    for (const Ref<GameObject>& c : crops) gone += !c;
    EXPECT_GT(gone, 0u);
    EXPECT_LT(gone, crops.size());
    EXPECT_FALSE(crops.back());
    EXPECT_EQ(after(Of("last")), (std::vector<std::string>{"OnDisable", "OnDestroy"}));
    int frames = 1;
    while (trackRef && frames < 100) {
      local.Frame(kFrame);
      ++frames;
    }
    EXPECT_FALSE(trackRef);
    EXPECT_GT(frames, 2);
    for (const Ref<GameObject>& c : crops) EXPECT_FALSE(c);
    EXPECT_EQ(after(Of("track")), (std::vector<std::string>{"OnDisable", "OnDestroy"}));
    EXPECT_EQ(local.ObjectCount(), count - 12013);

    // One still in parts when the scene ends goes with it.
    GameObject* other = local.CreateObject("other");
    for (int i = 0; i < 5000; ++i) local.CreateObject("crop", other)->AddComponent<Counted>();
    local.DestroyInParts(other);
    local.Frame(kFrame);
  }
  EXPECT_EQ(Counted::destroyed, 17000);
}

TEST_F(SceneTest, HandlesReadEmptyInsideLaterHooks) {
  GameObject* victim = scene.CreateObject("victim");
  AddRecorder(victim, "v");
  auto* k = scene.CreateObject("killer")->AddComponent<Killer>();
  k->victim = victim;
  scene.Frame(kFrame);
  scene.Frame(kFrame);
  scene.Frame(kFrame);
  // The first of the three frames marks the victim and returns early, so only the second and third
  // see the handle empty.
  EXPECT_EQ(k->framesSeenEmpty, 2);
  const auto v = Of("v");
  // The victim ran its own hooks in the frame it was marked, then went away.
  EXPECT_EQ(v.back(), "OnDestroy");
  EXPECT_EQ(std::count(v.begin(), v.end(), "Update"), 1);
}

TEST_F(SceneTest, DelayedDestroyUsesGameTime) {
  GameObject* g = scene.CreateObject("g");
  Ref<GameObject> h(g);
  scene.Destroy(g, 0.5f);
  // At half speed a frame adds 1/120 s of game time. After 55 frames the 0.5 s delay is still
  // running; after 65 frames, at about 0.542 s, it has passed.
  Time::SetTimeScale(0.5f);
  for (int i = 0; i < 55; ++i) scene.Frame(kFrame);  // 0.458 s of game time
  EXPECT_TRUE(h);
  for (int i = 0; i < 10; ++i) scene.Frame(kFrame);
  EXPECT_FALSE(h);
  Time::SetTimeScale(1.0f);
}

TEST_F(SceneTest, ParentChangeKeepsTheWorldPose) {
  GameObject* a = scene.CreateObject("a");
  a->transform().SetPosition({10, 0, 0});
  a->transform().SetRotation(EulerDegrees(0, 90, 0));
  a->transform().SetLocalScale({2, 2, 2});
  GameObject* b = scene.CreateObject("b");
  b->transform().SetPosition({10, 0, 5});
  // Passing true keeps the world pose. Under a parent scaled by 2 the local scale must become 0.5
  // for the world scale to stay 1.
  b->SetParent(a, true);
  const Vec3 p = b->transform().position();
  EXPECT_NEAR(p.x, 10, 1e-4);
  EXPECT_NEAR(p.z, 5, 1e-4);
  EXPECT_NEAR(b->transform().lossyScale().x, 1, 1e-4);
  // Local: 5 forward in world is 2.5 along the parent's -x (its +z points to +x).
  EXPECT_NEAR(b->transform().localPosition().x, -2.5f, 1e-4);
  // Passing false keeps the local values instead, so the local x of -2.5 becomes the world x once
  // there is no parent.
  b->SetParent(nullptr, false);
  EXPECT_NEAR(b->transform().position().x, -2.5f, 1e-4);
  EXPECT_EQ(b->parent(), nullptr);
}

TEST_F(SceneTest, SettingAPoseANodeAlreadyHasMarksNothingMoved) {
  GameObject* parent = scene.CreateObject("p");
  GameObject* a = scene.CreateObject("a", parent);
  GameObject* b = scene.CreateObject("b", parent);
  a->transform().SetLocalPosition({1, 2, 3});
  (void)a->transform().position();  // read: clean
  // The stamp is compared only for being equal or different; its size and step do not matter here.
  const uint64_t stamp = a->transform().changeStamp();
  a->transform().SetLocalPosition({1, 2, 3});
  a->transform().SetLocalScale({1, 1, 1});
  a->SetParent(parent, true);  // same parent: only moves to the last place
  EXPECT_EQ(a->transform().changeStamp(), stamp);
  // The reparenting did take effect on the order: a moved behind b while its stamp stayed the
  // same.
  EXPECT_EQ(parent->child(0), b);
  EXPECT_EQ(parent->child(1), a);
  a->transform().SetLocalPosition({1, 2, 4});
  EXPECT_NE(a->transform().changeStamp(), stamp);
}

TEST_F(SceneTest, ChildOrderFindAndLookups) {
  GameObject* root = scene.CreateObject("root");
  GameObject* x = scene.CreateObject("x", root);
  GameObject* y = scene.CreateObject("y", root);
  GameObject* deep = scene.CreateObject("deep", y);
  AddRecorder(deep, "d");
  EXPECT_EQ(root->child(0), x);
  EXPECT_EQ(root->child(1), y);
  y->SetSiblingIndex(0);
  EXPECT_EQ(root->child(0), y);
  // FindChild takes a path below the object it is called on, so "root" is left out, while the
  // scene's Find accepts a bare name or a path from the top.
  EXPECT_EQ(root->FindChild("y/deep"), deep);
  EXPECT_EQ(scene.Find("deep"), deep);
  EXPECT_EQ(scene.Find("root/y/deep"), deep);
  EXPECT_NE(root->GetComponentInChildren<Recorder>(), nullptr);
  // Only y is switched off. The object deep keeps its own flag but is inactive through its parent,
  // and that is enough to hide it from the lookups below.
  y->SetActive(false);
  EXPECT_EQ(scene.Find("deep"), nullptr);  // only active objects are found
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(), nullptr);
  // The argument true includes inactive objects in the search.
  EXPECT_NE(root->GetComponentInChildren<Recorder>(true), nullptr);
  EXPECT_EQ(root->GetComponentsInChildren<Recorder>(true).size(), 1u);
}

// ---- routines and timers ----

class Waiter : public Component {
 public:
  std::vector<std::string> log;
  double resumedAt = -1;
  double realResumedAt = -1;
  // Goes through three kinds of wait in turn, on game time, on real time and on the next frame,
  // with a log entry after each so a test can tell which wait it is in.
  Routine Wait() {
    log.push_back("begin");
    co_await WaitForSeconds(1.0);
    resumedAt = Time::timeAsDouble();
    log.push_back("after game second");
    co_await WaitForSecondsRealtime(1.0);
    realResumedAt = Time::realtimeSinceStartup();
    log.push_back("after real second");
    co_await NextFrame();
    log.push_back("next frame");
  }
};

TEST_F(SceneTest, RoutinesWaitGameTimeAndRealTimeUnderATimeScale) {
  auto* w = scene.CreateObject("w")->AddComponent<Waiter>();
  w->StartRoutine(w->Wait());
  EXPECT_EQ(w->log, (std::vector<std::string>{"begin"}));  // runs to its first wait at once
  Time::SetTimeScale(0.25f);
  int frames = 0;
  // The limit of 1000 frames turns a routine that never resumes into a failed check instead of an
  // endless loop.
  while (w->log.size() < 2 && frames < 1000) {
    scene.Frame(kFrame);
    ++frames;
  }
  // One game second at a quarter speed takes four real seconds.
  EXPECT_NEAR(frames, 240, 1);
  // Game time is a sum of many small steps, so a little rounding is allowed.
  EXPECT_GE(w->resumedAt, 1.0 - 1e-6);
  // Read right after the frame that ended the first wait, which is also when the real-time wait
  // began.
  const double realStart = scene.clock().realTime;
  frames = 0;
  while (w->log.size() < 3 && frames < 1000) {
    scene.Frame(kFrame);
    ++frames;
  }
  EXPECT_NEAR(frames, 60, 1);  // real time ignores the scale
  EXPECT_GE(w->realResumedAt, realStart + 1.0 - 1e-3);
  scene.Frame(kFrame);
  EXPECT_EQ(w->log.back(), "next frame");
  Time::SetTimeScale(1.0f);
}

// Adds nothing but a counter; the tests use it for the delays and named timers that it inherits
// from Component.
class Delayer : public Component {
 public:
  int fired = 0;
};

TEST_F(SceneTest, RoutinesEndWithTheirOwner) {
  struct Case {
    const char* name;
    std::function<void(Scene&, GameObject*)> act;
  };
  const Case cases[] = {
      {"deactivated", [](Scene&, GameObject* g) { g->SetActive(false); }},
      {"parent deactivated", [](Scene&, GameObject* g) { g->parent()->SetActive(false); }},
      {"destroyed", [](Scene& s, GameObject* g) { s.Destroy(g); }},
  };
  for (const Case& c : cases) {
    GameObject* parent = scene.CreateObject("p");
    GameObject* g = scene.CreateObject("g", parent);
    auto* d = g->AddComponent<Delayer>();
    Ref<Delayer> ref(d);
    // The action captures a Ref and not the raw pointer, because one of the cases destroys the
    // component.
    d->DelayActoin(0.5f, [ref] { ref->fired++; });
    // Ten frames are about 0.17 s, so the 0.5 s delay is still pending when the case acts. The 60
    // frames after it would be ample for a surviving routine to fire.
    for (int i = 0; i < 10; ++i) scene.Frame(kFrame);
    c.act(scene, g);
    for (int i = 0; i < 60; ++i) scene.Frame(kFrame);
    // In the destroyed case the handle is empty and these checks are skipped; the running count
    // after the loop covers it.
    if (ref) {
      EXPECT_EQ(ref->fired, 0) << c.name;
      g->SetActive(true);
      parent->SetActive(true);
      for (int i = 0; i < 60; ++i) scene.Frame(kFrame);
      EXPECT_EQ(ref->fired, 0) << c.name << ": a stopped routine stays stopped";
    }
    scene.Destroy(parent);
    scene.Frame(kFrame);
  }
  // Zero shows that the stopped routines were removed and not merely left suspended.
  EXPECT_EQ(scene.routines().RunningCount(), 0u);
}

TEST_F(SceneTest, DelayActoinFiresOnceAfterItsTime) {
  auto* d = scene.CreateObject("g")->AddComponent<Delayer>();
  d->DelayActoin(0.8f, [d] { d->fired++; });
  int frames = 0;
  while (d->fired == 0 && frames < 200) {
    scene.Frame(kFrame);
    ++frames;
  }
  EXPECT_EQ(frames, 48);  // 0.8 s at 60 frames per second
  for (int i = 0; i < 100; ++i) scene.Frame(kFrame);
  EXPECT_EQ(d->fired, 1);
}

class SelfStopper : public Component {
 public:
  int after = 0;
  Routine Run() {
    co_await NextFrame();
    gameObject()->SetActive(false);  // ends this very routine
    // Deactivation does not cut the body short: this line still runs, but the wait after it never
    // resumes. That is why the test expects 1 and not 2.
    ++after;
    co_await NextFrame();
    ++after;
  }
};

TEST_F(SceneTest, ARoutineThatDeactivatesItsOwnObjectEndsAtItsNextWait) {
  auto* s = scene.CreateObject("g")->AddComponent<SelfStopper>();
  s->StartRoutine(s->Run());
  for (int i = 0; i < 5; ++i) scene.Frame(kFrame);
  EXPECT_EQ(s->after, 1);
  EXPECT_EQ(scene.routines().RunningCount(), 0u);
}

TEST_F(SceneTest, NamedTimersRepeatAndCancelByName) {
  auto* d = scene.CreateObject("g")->AddComponent<Delayer>();
  int a = 0, b = 0;
  // The first number is the delay before the first call and the second is the interval between
  // calls. The callbacks refer to local variables, so frames may run only while this test's body
  // is active.
  d->InvokeRepeating("a", 0.5f, 0.25f, [&] { ++a; });
  d->InvokeRepeating("b", 0.0f, 1.0f, [&] { ++b; });
  EXPECT_TRUE(d->IsInvoking("a"));
  for (int i = 0; i < 60; ++i) scene.Frame(kFrame);  // 1 s
  EXPECT_EQ(a, 3);                                   // 0.5, 0.75, 1.0
  d->CancelInvoke("a");
  EXPECT_FALSE(d->IsInvoking("a"));
  for (int i = 0; i < 60; ++i) scene.Frame(kFrame);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 3);  // at 0, 1 and 2 s
}

TEST_F(SceneTest, PhysicsStepCountFollowsScaledTime) {
  scene.clock().fixedDeltaTime = 0.02f;
  int steps = 0;
  class StepCounter : public Component {
   public:
    // A local class cannot use the enclosing function's local variables, so the counter is handed
    // over as a pointer.
    int* steps = nullptr;
    void FixedUpdate() override { ++*steps; }
  };
  scene.CreateObject("c")->AddComponent<StepCounter>()->steps = &steps;
  for (int i = 0; i < 60; ++i) scene.Frame(kFrame);
  // One second of game time holds 50 steps of 0.02 s. At a scale of 0.2 the same 60 frames give
  // 0.2 s of game time, hence 10 steps.
  EXPECT_EQ(steps, 50);
  steps = 0;
  Time::SetTimeScale(0.2f);
  for (int i = 0; i < 60; ++i) scene.Frame(kFrame);
  EXPECT_EQ(steps, 10);  // slow motion: fewer steps per real second, same step length
  EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
  Time::SetTimeScale(1.0f);
}

}  // namespace
}  // namespace swathe

namespace swathe {
namespace {

// While held, only components that ask for it update; game time, physics
// steps, routines and the other hooks wait, and pick up where they stood.
class HeldMenu : public Recorder {
 public:
  bool RunsWhileHeld() const override { return true; }
  void Update() override {
    // The base call writes the "menu.Update" entry that the test counts; the delta times are kept
    // besides.
    Recorder::Update();
    deltas.push_back(Time::deltaTime());
    unscaled.push_back(Time::unscaledDeltaTime());
  }
  std::vector<float> deltas, unscaled;
};

TEST(SceneHold, AHeldSceneRunsOnlyWhatRunsWhileHeld) {
  // This test does not use the fixture, so it has to clear the shared journal itself.
  Journal().clear();
  Scene scene;
  auto* game = scene.CreateObject("game")->AddComponent<Recorder>();
  game->label = "game";
  auto* menu = scene.CreateObject("menu")->AddComponent<HeldMenu>();
  menu->label = "menu";
  int fired = 0;
  // The delay is three frames long and one of them runs before the hold, so the action is still
  // pending when the scene stops.
  game->DelayActoin(0.05f, [&] { ++fired; });
  scene.Frame(1.0 / 60);
  Journal().clear();
  // A copy of the clock by value, so later frames cannot change what the held state is compared
  // with.
  const Clock before = scene.clock();

  scene.SetHeld(true);
  // Thirty frames are half a second, ten times the delay, so the action would fire if held time
  // counted.
  for (int i = 0; i < 30; ++i) scene.Frame(1.0 / 60);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(scene.clock().time, before.time);
  EXPECT_EQ(scene.clock().fixedTime, before.fixedTime);
  EXPECT_EQ(scene.clock().frameCount, before.frameCount);
  // The whole journal is compared, so a LateUpdate or FixedUpdate from the menu, or any entry from
  // the game object, would fail here as well.
  EXPECT_EQ(Journal(), std::vector<std::string>(30, "menu.Update"));
  EXPECT_EQ(menu->deltas.back(), 0.0f);
  EXPECT_NEAR(menu->unscaled.back(), 1.0f / 60, 1e-6);

  // A component shown while held starts then, and waits for the game.
  auto* late = scene.CreateObject("late")->AddComponent<Recorder>();
  late->label = "late";
  // Drops what late recorded on creation, under the default label, so the next frame's entries
  // stand alone.
  Journal().clear();
  scene.Frame(1.0 / 60);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"late.Start", "menu.Update"}));

  scene.SetHeld(false);
  for (int i = 0; i < 3; ++i) scene.Frame(1.0 / 60);
  EXPECT_EQ(fired, 1);
  // Only the three frames after the release are added to the time read before the hold; the 31
  // held frames count for nothing.
  EXPECT_NEAR(scene.clock().time, before.time + 3.0 / 60, 1e-9);
  EXPECT_NE(std::find(Journal().begin(), Journal().end(), "game.Update"), Journal().end());
  EXPECT_NE(std::find(Journal().begin(), Journal().end(), "late.LateUpdate"), Journal().end());
}

}  // namespace
}  // namespace swathe
