// The static batch's surgery on Bullet's dbvt broadphase, checked against
// Bullet itself: after batched joins and leaves the trees, stage lists and
// proxies must look the way Bullet's own code leaves them, and queries and
// pairs must come out as they do for objects added the stock way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/physics/StaticBatch.hpp"
#include "platform/physics/StepWorld.hpp"

namespace swathe::physics_detail {
namespace {

// One Bullet world as PhysicsWorld builds it.
struct BulletWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  SplitBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  PairFilter filter;
  std::vector<btCollisionObject*> followers;
  StepWorld world{&dispatcher, &broadphase, &solver, &config, &followers};
  BulletWorld() { broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter); }
};

constexpr ShapeDesc kCrop{1, 0.25f, 0.5f, 0.25f, 0.25f};

// A field of static trigger boxes (crops), 1 m apart on a grid, and one moving
// trigger that rides on a body (a cutter's blade), added the way PhysicsWorld
// adds them: through the batch, or through Bullet's stock calls.
class Field {
 public:
  Field(bool batched) : batched_(batched) {
    if (batched_) batch_ = std::make_unique<StaticBatch>(w_.broadphase, w_.dispatcher, w_.world);
  }
  ~Field() {
    if (mover_) w_.world.removeCollisionObject(mover_.get());
    std::vector<size_t> all;
    for (size_t i = 0; i < crops_.size(); ++i)
      if (crops_[i]) all.push_back(i);
    Remove(all);
    Flush();
  }

  void AddCrops(int nx, int nz, float x0) {
    for (int x = 0; x < nx; ++x)
      for (int z = 0; z < nz; ++z) {
        std::unique_ptr<btCollisionObject> o =
            batched_ ? batch_->NewObject() : std::make_unique<btCollisionObject>();
        o->setCollisionShape(batched_ ? batch_->AcquireShape(kCrop) : &stockShape_);
        o->setWorldTransform(
            btTransform(btQuaternion::getIdentity(),
                        btVector3(x0 + static_cast<float>(x), 0.5f, static_cast<float>(z))));
        o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                             btCollisionObject::CF_NO_CONTACT_RESPONSE);
        o->setUserIndex(kKindCollider);
        o->setUserIndex2(0);
        o->forceActivationState(ISLAND_SLEEPING);
        o->setUserIndex3(kGroupTrigger);
        if (batched_) {
          batch_->Add(o.get());
        } else {
          w_.world.addCollisionObject(o.get(), kGroupTrigger, -1);
        }
        crops_.push_back(std::move(o));
      }
  }

  void Remove(const std::vector<size_t>& indices) {
    for (size_t i : indices) {
      if (batched_) {
        batch_->Remove(std::move(crops_[i]));
      } else {
        w_.world.removeCollisionObject(crops_[i].get());
        crops_[i].reset();
      }
      crops_[i] = nullptr;
    }
  }

  void Flush() {
    if (!batched_) return;
    batch_->FlushAdds();
    batch_->FlushDoomed();
  }

  void AddMover(const btVector3& at) {
    moverShape_ = std::make_unique<btBoxShape>(btVector3(1.2f, 0.5f, 1.2f));
    mover_ = std::make_unique<btCollisionObject>();
    mover_->setCollisionShape(moverShape_.get());
    mover_->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                              btCollisionObject::CF_NO_CONTACT_RESPONSE);
    mover_->setUserIndex(kKindCollider);
    mover_->setUserIndex2(7);
    mover_->forceActivationState(DISABLE_DEACTIVATION);
    mover_->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    w_.world.addCollisionObject(mover_.get(), kGroupMoving | kGroupTrigger, -1);
    w_.followers.push_back(mover_.get());
  }
  btVector3 MoverMin() const { return mover_->getBroadphaseHandle()->m_aabbMin; }
  btVector3 MoverMax() const { return mover_->getBroadphaseHandle()->m_aabbMax; }
  void MoveMover(const btVector3& at) {
    mover_->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
  }

  // Crops (by index) that share a broadphase pair with the mover and whose
  // bounds overlap its bounds now. (The pair cache also keeps pairs that no
  // longer overlap until its cleanup comes round to them; which ones depends on
  // the history of the tree, so they are left out.)
  std::set<size_t> PairedCrops() {
    std::set<size_t> out;
    btOverlappingPairCache* cache = w_.broadphase.getOverlappingPairCache();
    for (int i = 0; i < cache->getNumOverlappingPairs(); ++i) {
      const btBroadphasePair& p = cache->getOverlappingPairArray()[i];
      if (!TestAabbAgainstAabb2(p.m_pProxy0->m_aabbMin, p.m_pProxy0->m_aabbMax,
                                p.m_pProxy1->m_aabbMin, p.m_pProxy1->m_aabbMax))
        continue;
      for (const btBroadphaseProxy* proxy : {p.m_pProxy0, p.m_pProxy1}) {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o != mover_.get()) out.insert(IndexOf(o));
      }
    }
    return out;
  }

  // Crops Bullet's own tree query finds in a box.
  std::set<size_t> CropsIn(const btVector3& lo, const btVector3& hi) {
    struct Collect : btBroadphaseAabbCallback {
      std::vector<const btCollisionObject*> found;
      bool process(const btBroadphaseProxy* p) override {
        found.push_back(static_cast<const btCollisionObject*>(p->m_clientObject));
        return true;
      }
    } cb;
    w_.broadphase.aabbTest(lo, hi, cb);
    std::set<size_t> out;
    for (const btCollisionObject* o : cb.found)
      if (o != mover_.get()) out.insert(IndexOf(o));
    return out;
  }

  // The crop a ray straight down at (x, z) hits, or -1. Rays see the static
  // triggers only when asked to.
  int RayDown(float x, float z, bool seeTriggers = true) {
    const btVector3 from(x, 5, z), to(x, -1, z);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    w_.broadphase.raysSeeTriggers = seeTriggers;
    w_.world.rayTest(from, to, cb);
    w_.broadphase.raysSeeTriggers = false;
    if (!cb.hasHit() || cb.m_collisionObject == mover_.get()) return -1;
    return static_cast<int>(IndexOf(cb.m_collisionObject));
  }

  void Step() { w_.world.stepSimulation(0.02f, 0, 0.02f); }

  size_t IndexOf(const btCollisionObject* o) const {
    for (size_t i = 0; i < crops_.size(); ++i)
      if (crops_[i].get() == o) return i;
    return static_cast<size_t>(-1);
  }

  // Fails the test where the broadphase is not as Bullet's own code leaves it.
  void ExpectSound() const {
    const SplitBroadphase& bp = w_.broadphase;
    size_t proxies = 0;
    std::set<int> ids;
    for (int stage = 0; stage <= btDbvtBroadphase::STAGECOUNT; ++stage) {
      const btDbvtProxy* prev = nullptr;
      for (const btDbvtProxy* p = bp.m_stageRoots[stage]; p; p = p->links[1]) {
        ASSERT_EQ(p->links[0], prev) << "stage list " << stage << " is broken";
        EXPECT_EQ(p->stage, stage);
        EXPECT_EQ(p->leaf->data, static_cast<const void*>(p));
        EXPECT_TRUE(ids.insert(p->m_uniqueId).second) << "two proxies share an id";
        const btDbvt& set = SplitBroadphase::InTriggerTree(p)
                                ? bp.triggers
                                : bp.m_sets[stage == btDbvtBroadphase::STAGECOUNT ? 1 : 0];
        const btDbvtNode* n = p->leaf;
        while (n->parent) n = n->parent;
        EXPECT_EQ(n, set.m_root) << "a proxy's leaf hangs outside its tree";
        const auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        EXPECT_EQ(o->getBroadphaseHandle(), p);
        prev = p;
        ++proxies;
      }
    }
    size_t leaves = 0;
    for (const btDbvt* set : {&bp.m_sets[0], &bp.m_sets[1], &bp.triggers}) {
      const int counted = CheckNode(set->m_root, nullptr);
      EXPECT_EQ(counted, set->m_leaves);
      leaves += static_cast<size_t>(counted);
    }
    EXPECT_EQ(leaves, proxies);
    EXPECT_EQ(static_cast<size_t>(w_.world.getNumCollisionObjects()), proxies);
    const btCollisionObjectArray& objects = w_.world.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i]->getWorldArrayIndex(), i);
  }

  StaticBatch* batch() { return batch_.get(); }

 private:
  static int CheckNode(const btDbvtNode* n, const btDbvtNode* parent) {
    if (!n) return 0;
    EXPECT_EQ(n->parent, parent);
    if (n->isleaf()) return 1;
    EXPECT_TRUE(n->childs[0] && n->childs[1]);
    for (const btDbvtNode* c : n->childs)
      EXPECT_TRUE(n->volume.Contain(c->volume)) << "a node does not hold its child";
    return CheckNode(n->childs[0], n) + CheckNode(n->childs[1], n);
  }

  BulletWorld w_;
  bool batched_;
  std::unique_ptr<StaticBatch> batch_;
  btBoxShape stockShape_{btVector3(kCrop.a, kCrop.b, kCrop.c)};
  std::vector<std::unique_ptr<btCollisionObject>> crops_;
  std::unique_ptr<btBoxShape> moverShape_;
  std::unique_ptr<btCollisionObject> mover_;
};

// Runs the same story on a batched and a stock field and compares what
// Bullet reports at each point.
TEST(StaticBatchTest, BatchedJoinsAndLeavesMatchBulletsOwnPath) {
  Field batched(true), stock(false);
  std::vector<std::pair<const char*, std::function<void(Field&)>>> story = {
      {"a first segment joins with a mover among it",
       [](Field& f) {
         f.AddCrops(20, 10, 0);
         f.AddMover(btVector3(4, 0.5f, 4));
       }},
      {"a second segment joins beside it", [](Field& f) { f.AddCrops(20, 10, 20); }},
      {"the mover drives into the second segment",
       [](Field& f) { f.MoveMover(btVector3(22.5f, 0.5f, 5)); }},
      {"half of the first segment is cut, a few crops of the second",
       [](Field& f) {
         std::vector<size_t> gone;
         for (size_t i = 0; i < 200; i += 2) gone.push_back(i);
         for (size_t i : {205u, 225u, 236u}) gone.push_back(i);  // two under the mover
         f.Remove(gone);
       }},
      {"the rest of the first segment leaves",
       [](Field& f) {
         std::vector<size_t> gone;
         for (size_t i = 1; i < 200; i += 2) gone.push_back(i);
         f.Remove(gone);
       }},
      {"more crops join around the mover standing still",
       [](Field& f) { f.AddCrops(4, 10, 21.5f); }},
      {"a third segment joins and the mover drives into it",
       [](Field& f) {
         f.AddCrops(20, 10, 40);
         f.MoveMover(btVector3(45, 0.5f, 3));
       }},
  };
  int cropRays = 0;
  for (auto& [what, act] : story) {
    SCOPED_TRACE(what);
    for (Field* f : {&batched, &stock}) {
      act(*f);
      f->Flush();
      f->Step();
      f->ExpectSound();
    }
    EXPECT_EQ(batched.PairedCrops(), stock.PairedCrops());
    EXPECT_EQ(batched.PairedCrops(), batched.CropsIn(batched.MoverMin(), batched.MoverMax()))
        << "every crop under the mover has its pair";
    EXPECT_FALSE(batched.PairedCrops().empty());
    for (const auto& [lo, hi] : {std::pair{btVector3(-1, 0, -1), btVector3(70, 2, 12)},
                                 std::pair{btVector3(3.2f, 0, 3.2f), btVector3(6.1f, 1, 4.9f)},
                                 std::pair{btVector3(21, 0, 2), btVector3(24, 1, 8)}})
      EXPECT_EQ(batched.CropsIn(lo, hi), stock.CropsIn(lo, hi));
    for (float x : {0.0f, 7.0f, 21.0f, 33.0f, 47.0f, 59.0f})
      for (float z : {0.0f, 5.0f, 9.0f}) {
        EXPECT_EQ(batched.RayDown(x, z), stock.RayDown(x, z)) << "ray at " << x << ", " << z;
        // The batched crops sit in the trigger tree, which a ray walks only when asked.
        if (stock.RayDown(x, z) < 0) continue;
        ++cropRays;
        EXPECT_EQ(batched.RayDown(x, z, false), -1) << "ray at " << x << ", " << z;
      }
  }
  EXPECT_GT(cropRays, 20);
}

TEST(StaticBatchTest, ACropRemovedBeforeItJoinedNeverReachesBullet) {
  Field f(true);
  f.AddCrops(4, 1, 0);
  f.Remove({1, 2});
  f.Flush();
  f.ExpectSound();
  EXPECT_EQ(f.CropsIn(btVector3(-1, 0, -1), btVector3(5, 2, 1)), (std::set<size_t>{0, 3}));
  EXPECT_EQ(f.RayDown(1, 0), -1);
  EXPECT_EQ(f.RayDown(3, 0), 3);
}

TEST(StaticBatchTest, EqualShapesAreSharedAndObjectsReused) {
  BulletWorld w;
  StaticBatch batch(w.broadphase, w.dispatcher, w.world);
  btCollisionShape* a = batch.AcquireShape(kCrop);
  btCollisionShape* b = batch.AcquireShape(kCrop);
  ShapeDesc other = kCrop;
  other.b = 1;
  btCollisionShape* c = batch.AcquireShape(other);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);

  std::unique_ptr<btCollisionObject> o = batch.NewObject();
  o->setCollisionShape(batch.AcquireShape(kCrop));  // each object holds its shape
  o->setUserIndex(kKindCollider);
  o->setUserIndex3(kGroupTrigger);
  btCollisionObject* raw = o.get();
  batch.Add(raw);
  batch.FlushAdds();
  batch.Remove(std::move(o));
  batch.FlushDoomed();
  EXPECT_EQ(w.world.getNumCollisionObjects(), 0);
  // The object comes back as new; the shape is still held by its other user.
  std::unique_ptr<btCollisionObject> again = batch.NewObject();
  EXPECT_EQ(again.get(), raw);
  EXPECT_EQ(again->getBroadphaseHandle(), nullptr);
  EXPECT_EQ(again->getUserIndex(), -1);
  EXPECT_EQ(again->getWorldArrayIndex(), -1);
  EXPECT_EQ(batch.AcquireShape(kCrop), a);
  batch.ReleaseShape(a);
  batch.ReleaseShape(b);
  batch.ReleaseShape(a);
  batch.ReleaseShape(c);
}

// Leaves along the curve: a batch sorted by digits comes out in the order a
// sort by (code, joining order) gives, for batches of every size, with many
// leaves on one spot (equal codes), on a flat field (no spread on an axis)
// and at the far corners of the bounds (the highest digits).
TEST(StaticBatchTest, LeavesSortAlongTheCurveWithTiesInJoiningOrder) {
  struct Case {
    const char* name;
    size_t count;
    std::function<btVector3(size_t)> centre;
  };
  const std::vector<Case> cases = {
      {"a few", 9, [](size_t i) { return btVector3(float(i % 3), 0, float(i / 3)); }},
      {"a row of crops, two to a spot", 489,
       [](size_t i) { return btVector3(0.25f * float(i / 2), 0.5f, 3); }},
      {"a start line", 2048,
       [](size_t i) { return btVector3(float((i * 37) % 64), 0, float((i * 11) % 32)); }},
      {"many on one spot", 1500,
       [](size_t i) { return i % 5 == 0 ? btVector3(1, 1, 1) : btVector3(float(i % 7), 0, 2); }},
      {"far corners", 1024,
       [](size_t i) {
         const float a = i % 2 ? 100.0f : -100.0f, b = (i / 2) % 2 ? 50.0f : -50.0f;
         return i % 3 == 0 ? btVector3(a, b, a) : btVector3(float(i % 200) - 100, 0, b);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<btDbvtNode> nodes(c.count);
    std::vector<StaticBatch::LeafItem> leaves;
    for (size_t i = 0; i < c.count; ++i) {
      const btVector3 p = c.centre(i);
      leaves.push_back({{p.x(), p.y(), p.z()}, &nodes[i], 0, static_cast<uint32_t>(i)});
    }
    StaticBatch::SortLeaves(leaves);
    ASSERT_EQ(leaves.size(), c.count);
    std::vector<StaticBatch::LeafItem> expected = leaves;
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      return a.code != b.code ? a.code < b.code : a.order < b.order;
    });
    size_t distinct = 1;
    for (size_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(leaves[i].node, expected[i].node) << i;
      EXPECT_EQ(leaves[i].node, &nodes[leaves[i].order]) << "each leaf keeps its node";
      if (i > 0) distinct += leaves[i].code != leaves[i - 1].code;
    }
    EXPECT_GT(distinct, 1u) << "the leaves spread along the curve";
    if (c.count > 16) {
      EXPECT_LT(distinct, c.count) << "some leaves share a code";
    }
  }
}

}  // namespace
}  // namespace swathe::physics_detail

// Through the whole physics world: static triggers made far from anything
// moving wait outside Bullet and join a chunk a step, or at once when
// something comes near. A race must not tell: the same scene with every
// trigger joined at once (an explicit Flush) gives the same hooks on the same
// steps.
#include "PhysicsTestSupport.hpp"

namespace swathe::test {
namespace {

struct Rig {
  Rig() {
    SceneSettings s;
    s.physicsStep = kStep;
    s.layers = {"Default"};
    scene.ApplySettings(s);
    world = scene.AddSystem<PhysicsWorld>(scene);
  }
  GameObject* Box(const std::string& name, const Vec3& pos, const Vec3& size, bool trigger,
                  GameObject* parent = nullptr) {
    GameObject* g = scene.CreateObject(name, parent);
    if (parent) {
      g->transform().SetLocalPosition(pos);
    } else {
      g->transform().SetPosition(pos);
    }
    auto* box = g->AddComponent<BoxCollider>();
    box->SetSize(size);
    box->SetTrigger(trigger);
    return g;
  }
  // A kinematic car driven along z, with a logging trigger blade.
  GameObject* Car(const Vec3& pos, float speed) {
    GameObject* car = Box("Car", pos, {1, 1, 2}, false);
    auto* rb = car->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetKinematic(true);
    car->AddComponent<Drive>()->velocity = {0, 0, speed};
    auto* l = car->AddComponent<ContactLog>();
    l->log = &log;
    return car;
  }
  // A field of 40 × 20 crops, 0.5 apart, its near edge at z.
  GameObject* Field(float z) {
    GameObject* field = scene.CreateObject("Field");
    for (int x = 0; x < 40; ++x)
      for (int k = 0; k < 20; ++k)
        Box("Crop" + std::to_string(x) + "_" + std::to_string(k),
            {-10.0f + 0.5f * x, 0.5f, z + 0.5f * k}, {0.3f, 1, 0.3f}, true, field);
    return field;
  }
  // The same field built asleep and woken in one go, as a segment wakes:
  // every crop is enabled already a trigger.
  GameObject* WokenField(float z) {
    GameObject* field = scene.CreateObject("Field");
    field->SetActive(false);
    for (int x = 0; x < 40; ++x)
      for (int k = 0; k < 20; ++k)
        Box("Crop" + std::to_string(x) + "_" + std::to_string(k),
            {-10.0f + 0.5f * x, 0.5f, z + 0.5f * k}, {0.3f, 1, 0.3f}, true, field);
    field->SetActive(true);
    return field;
  }
  GameObject* Crop(GameObject* field, int x, int k) {
    return field->FindChild("Crop" + std::to_string(x) + "_" + std::to_string(k));
  }
  size_t Mentions(const std::string& name) const {
    size_t n = 0;
    for (const std::string& line : log) n += line.find(" " + name + ":") != std::string::npos;
    return n;
  }
  void Step(int n, bool joinAtOnce) {
    for (int i = 0; i < n; ++i) {
      if (joinAtOnce) world->Flush();
      log.push_back("step " + std::to_string(++steps));
      scene.Frame(kStep);
    }
  }
  Scene scene;
  PhysicsWorld* world = nullptr;
  std::vector<std::string> log;
  int steps = 0;
};

struct WaitCase {
  const char* name;
  std::function<void(Rig&, bool joinAtOnce)> play;
};

TEST(StaticTriggersWaitTest, HooksComeOnTheSameStepsAsWhenEveryTriggerJoinsAtOnce) {
  const WaitCase cases[] = {
      {"a fast car reaches a field made ahead of it",
       [](Rig& r, bool now) {
         r.Box("Ground", {0, -0.5f, 0}, {40, 1, 400}, false);
         r.Car({0, 0.5f, 0}, 60);
         r.Step(2, now);
         r.Field(12);
         r.Step(40, now);
       }},
      {"a car put into a field the frame it is made",
       [](Rig& r, bool now) {
         GameObject* car = r.Car({0, 0.5f, 0}, 5);
         r.Step(2, now);
         r.Field(200);
         car->transform().SetPosition({0, 0.5f, 203});
         r.Step(6, now);
       }},
      {"two fields, one gone before it joined",
       [](Rig& r, bool now) {
         r.Car({0, 0.5f, 0}, 30);
         r.Step(1, now);
         r.scene.Destroy(r.Field(15));
         r.Step(1, now);
         r.Field(20);
         r.Step(40, now);
       }},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig waits, joins;
    c.play(waits, false);
    c.play(joins, true);
    size_t enters = 0;
    for (const std::string& line : joins.log)
      enters += line.find("trigger-enter") != std::string::npos;
    EXPECT_GT(enters, 10u) << "the car meets crops";
    EXPECT_EQ(waits.log, joins.log);
    EXPECT_EQ(waits.world->staticColliderCount(), joins.world->staticColliderCount());
  }
}

TEST(StaticTriggersWaitTest, RaysThatSeeTriggersFindOnesMadeThisFrame) {
  Rig r;
  r.Car({0, 0.5f, 0}, 0);
  r.Step(1, false);
  r.Field(300);
  RaycastHit hit;
  EXPECT_FALSE(
      r.world->Raycast({0, 0.5f, 290}, {0, 0, 1}, 50, LayerMask{~0u}, &hit, QueryTriggers::Ignore));
  ASSERT_TRUE(
      r.world->Raycast({0, 0.5f, 290}, {0, 0, 1}, 50, LayerMask{~0u}, &hit, QueryTriggers::Hit));
  EXPECT_NEAR(hit.distance, 10 - 0.15f, 1e-3f);
  EXPECT_EQ(hit.collider->gameObject()->parent()->name(), "Field");
}

// A woken field's crops get their Bullet state only when their chunk joins,
// keeping the serials they were enabled with: the cars meet them as they meet
// a field whose crops were each made live, hook for hook and in the same
// order within a step. (Two cars made after the field, each on one side, tell
// a crop's serial from its joining time: hooks sort by serial.)
TEST(StaticTriggersWaitTest, AWokenFieldMeetsTheCarsAsAFieldMadeLive) {
  struct Case {
    const char* name;
    float fieldZ;
    bool carsInside;  // put into the field the frame it wakes
  };
  const Case cases[] = {
      {"fast cars reach a field woken ahead of them", 12, false},
      {"cars put into a field the frame it wakes", 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig live, woken;
    size_t unbuiltAfterWake = 0;
    for (Rig* r : {&live, &woken}) {
      r->Step(2, false);
      if (r == &woken) {
        r->WokenField(c.fieldZ);
        unbuiltAfterWake = r->world->unbuiltTriggerCount();
      } else {
        r->Field(c.fieldZ);
      }
      // The right-hand car is made first but meets the later crops.
      GameObject* right = r->Car({8, 0.5f, 0}, c.carsInside ? 5.0f : 60.0f);
      right->SetName("Right");
      GameObject* left = r->Car({-8, 0.5f, 0}, c.carsInside ? 5.0f : 60.0f);
      left->SetName("Left");
      if (c.carsInside) {
        right->transform().SetPosition({8, 0.5f, c.fieldZ + 3});
        left->transform().SetPosition({-8, 0.5f, c.fieldZ + 3});
      }
      r->Step(40, false);
    }
    EXPECT_EQ(unbuiltAfterWake, 800u) << "the woken crops wait with nothing built";
    EXPECT_EQ(woken.world->unbuiltTriggerCount(), 0u) << "every chunk has joined by now";
    for (const char* car : {"Left trigger-enter", "Right trigger-enter"})
      EXPECT_GT(std::count_if(live.log.begin(), live.log.end(),
                              [car](const std::string& l) { return l.rfind(car, 0) == 0; }),
                10)
          << car;
    EXPECT_EQ(woken.log, live.log);
  }
}

// Whatever can reach a waiting crop finds it whole: a query that sees
// triggers builds every waiting one first, and until then the crop reads as
// a static collider in the world.
TEST(StaticTriggersWaitTest, AWaitingTriggerIsBuiltBeforeAQueryThatSeesTriggersReachesIt) {
  struct Query {
    const char* name;
    std::function<bool(PhysicsWorld&, RaycastHit*)> cast;
    bool seesTriggers;
  };
  const Vec3 from{0, 0.5f, 290};
  const Query queries[] = {
      {"a ray that sees triggers",
       [&](PhysicsWorld& w, RaycastHit* hit) {
         return w.Raycast(from, {0, 0, 1}, 50, LayerMask{~0u}, hit, QueryTriggers::Hit);
       },
       true},
      {"a fan that sees triggers",
       [&](PhysicsWorld& w, RaycastHit* hit) {
         FanRay rays[2];
         rays[0].direction = {0, 0, -1};
         rays[0].maxDistance = 5;
         rays[1].direction = {0, 0, 1};
         rays[1].maxDistance = 50;
         w.RaycastFan(from, rays, 2, LayerMask{~0u}, QueryTriggers::Hit);
         *hit = rays[1].hit;
         return !rays[0].found && rays[1].found;
       },
       true},
      {"a ray that ignores triggers",
       [&](PhysicsWorld& w, RaycastHit* hit) {
         return w.Raycast(from, {0, 0, 1}, 50, LayerMask{~0u}, hit, QueryTriggers::Ignore);
       },
       false},
  };
  for (const Query& q : queries) {
    SCOPED_TRACE(q.name);
    Rig r;
    r.Car({0, 0.5f, 0}, 0);
    r.Step(1, false);
    GameObject* field = r.WokenField(300);
    auto* crop = r.Crop(field, 20, 0)->GetComponent<BoxCollider>();
    ASSERT_NE(crop, nullptr);
    EXPECT_TRUE(crop->inWorld());
    EXPECT_EQ(crop->attachedRigidbody(), nullptr);
    EXPECT_EQ(r.world->staticColliderCount(), 800u);
    EXPECT_EQ(r.world->colliderCount(), 801u);  // and the car's box, on its body
    RaycastHit hit;
    const bool found = q.cast(*r.world, &hit);
    EXPECT_EQ(found, q.seesTriggers);
    EXPECT_EQ(r.world->unbuiltTriggerCount(), q.seesTriggers ? 0u : 800u);
    if (found) {
      EXPECT_EQ(hit.collider, crop);
      EXPECT_NEAR(hit.distance, 10 - 0.15f, 1e-3f);
      EXPECT_EQ(hit.collider->attachedRigidbody(), nullptr);
    }
    EXPECT_EQ(r.world->staticColliderCount(), 800u);
  }
}

// A crop that leaves the world while it waits (disabled, deactivated,
// destroyed, or its whole field taken down, as a reset does) never joins: no
// hook and no ray reaches it, and it is counted out at once. One enabled
// again waits afresh and is met like the others.
TEST(StaticTriggersWaitTest, ATriggerThatLeavesWhileWaitingNeverJoins) {
  struct Leave {
    const char* name;
    std::function<void(Rig&, GameObject* field, GameObject* crop)> act;
    size_t left;     // crops out of the world afterwards
    bool comesBack;  // enabled again before the car arrives
  };
  const Leave leaves[] = {
      {"its collider disabled",
       [](Rig&, GameObject*, GameObject* crop) {
         crop->GetComponent<BoxCollider>()->SetEnabled(false);
       },
       1, false},
      {"its object deactivated",
       [](Rig&, GameObject*, GameObject* crop) { crop->SetActive(false); }, 1, false},
      {"its object destroyed",
       [](Rig& r, GameObject*, GameObject* crop) { r.scene.DestroyImmediate(crop); }, 1, false},
      {"the field destroyed",
       [](Rig& r, GameObject* field, GameObject*) { r.scene.DestroyImmediate(field); }, 800, false},
      {"its collider disabled and enabled again",
       [](Rig&, GameObject*, GameObject* crop) {
         auto* box = crop->GetComponent<BoxCollider>();
         box->SetEnabled(false);
         box->SetEnabled(true);
       },
       0, true},
  };
  for (const Leave& l : leaves) {
    SCOPED_TRACE(l.name);
    Rig r;
    r.Box("Ground", {0, -0.5f, 0}, {40, 1, 400}, false);
    r.Car({0, 0.5f, 0}, 60);
    r.Step(1, false);
    GameObject* field = r.WokenField(30);
    l.act(r, field, r.Crop(field, 20, 4));
    EXPECT_EQ(r.world->unbuiltTriggerCount(), 800u - l.left);
    EXPECT_EQ(r.world->staticColliderCount(), 801u - l.left);  // with the ground
    r.Step(1, false);
    // Crop20_4 stands at (0, 32); the ray ends before the next crop along.
    RaycastHit hit;
    const bool found = r.world->Raycast({0, 0.5f, 31.7f}, {0, 0, 1}, 0.3f, LayerMask{~0u}, &hit,
                                        QueryTriggers::Hit);
    if (l.comesBack) {
      ASSERT_TRUE(found);
      EXPECT_EQ(hit.collider->gameObject()->name(), "Crop20_4");
    } else {
      EXPECT_TRUE(!found || hit.collider->gameObject()->name() != "Crop20_4");
    }
    r.Step(40, false);
    EXPECT_EQ(r.Mentions("Crop20_4") > 0, l.comesBack);
    if (l.left < 800) {
      EXPECT_GT(r.Mentions("Crop20_3"), 0u) << "its neighbour is met";
    }
    EXPECT_EQ(r.world->unbuiltTriggerCount(), 0u);
    EXPECT_EQ(r.world->staticColliderCount(), 801u - l.left);
  }
}

// A waiting crop that is moved, changed or put under a body is where its
// new state says by the time anything can reach it, and the car meets it as
// when every crop joins at once. The crop (Crop39_12, at x 9.5, z 38) is in
// the last chunk to join; the car drives along x 9.5.
TEST(StaticTriggersWaitTest, ATriggerChangedWhileWaitingJoinsAsItIsNow) {
  struct Change {
    const char* name;
    std::function<void(Rig&, GameObject* field, GameObject* crop)> act;
    // Checked a step after the change (a static's move is seen at a step).
    std::function<void(Rig&, GameObject* crop)> check;
    bool met;  // a hook comes (not for a solid: the car is kinematic)
  };
  const auto ray = [](Rig& r, const Vec3& from, const Vec3& dir, float length,
                      QueryTriggers triggers) {
    RaycastHit hit;
    if (!r.world->Raycast(from, dir, length, LayerMask{~0u}, &hit, triggers)) hit.distance = -1;
    return hit;
  };
  const Change changes[] = {
      {"moved into the car's way",
       [](Rig&, GameObject*, GameObject* crop) {
         crop->transform().SetPosition({9.5f, 0.5f, 20});
       },
       [&](Rig& r, GameObject* crop) {
         const RaycastHit hit = ray(r, {9.5f, 0.5f, 15}, {0, 0, 1}, 10, QueryTriggers::Hit);
         ASSERT_NE(hit.collider, nullptr);
         EXPECT_EQ(hit.collider->gameObject(), crop);
         EXPECT_NEAR(hit.distance, 5 - 0.15f, 1e-3f);
       },
       true},
      {"turned solid",
       [](Rig&, GameObject*, GameObject* crop) {
         crop->GetComponent<BoxCollider>()->SetTrigger(false);
       },
       [&](Rig& r, GameObject* crop) {
         const RaycastHit hit = ray(r, {9.5f, 0.5f, 35}, {0, 0, 1}, 10, QueryTriggers::Ignore);
         ASSERT_NE(hit.collider, nullptr);
         EXPECT_EQ(hit.collider->gameObject(), crop);
         EXPECT_NEAR(hit.distance, 3 - 0.15f, 1e-3f);
       },
       false},
      {"grown sideways",
       [](Rig&, GameObject*, GameObject* crop) {
         crop->GetComponent<BoxCollider>()->SetSize({2.3f, 1, 0.3f});
       },
       [&](Rig& r, GameObject* crop) {
         const RaycastHit hit = ray(r, {11, 0.5f, 38}, {-1, 0, 0}, 1, QueryTriggers::Hit);
         ASSERT_NE(hit.collider, nullptr);
         EXPECT_EQ(hit.collider->gameObject(), crop);
         EXPECT_NEAR(hit.distance, 1.5f - 1.15f, 1e-3f);
       },
       true},
      {"put under a body",
       [](Rig&, GameObject* field, GameObject*) {
         auto* rb = field->AddComponent<Rigidbody>();
         rb->SetKinematic(true);
         rb->SetUseGravity(false);
       },
       [](Rig& r, GameObject* crop) {
         Rigidbody* rb = crop->GetComponent<BoxCollider>()->attachedRigidbody();
         ASSERT_NE(rb, nullptr);
         EXPECT_EQ(rb->gameObject(), crop->parent());
         EXPECT_EQ(r.world->unbuiltTriggerCount(), 0u);
       },
       true},
  };
  for (const Change& ch : changes) {
    SCOPED_TRACE(ch.name);
    Rig waits, joins;
    for (Rig* r : {&waits, &joins}) {
      const bool now = r == &joins;
      r->Box("Ground", {0, -0.5f, 0}, {40, 1, 400}, false);
      r->Car({9.5f, 0.5f, 0}, 30);
      r->Step(1, now);
      GameObject* field = r->WokenField(32);
      // A step for the crops to settle into their chunks, then the change.
      r->Step(1, now);
      GameObject* crop = r->Crop(field, 39, 12);
      if (!now) {
        EXPECT_EQ(r->world->unbuiltTriggerCount(), 800u - 256u);
      }
      ch.act(*r, field, crop);
      r->Step(1, now);
      if (!now) {
        ch.check(*r, crop);
      }
      r->Step(60, now);
    }
    EXPECT_EQ(joins.Mentions("Crop39_12") > 0, ch.met) << "the car meets the changed crop";
    EXPECT_EQ(waits.log, joins.log);
  }
}

}  // namespace
}  // namespace swathe::test
