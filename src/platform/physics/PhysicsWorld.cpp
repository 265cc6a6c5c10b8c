// The Bullet bridge: registration of colliders and bodies, the step, the
// write-back of poses, contact bookkeeping and hook delivery, raycasts.
//
// Cost model: a world holds thousands of static trigger boxes (crops). They sit
// in the broadphase only; per step the work is proportional to the moving
// bodies and the pairs they touch, plus one stamp read per static collider to
// notice moved transforms. Removing many statics at once (a segment going away)
// is batched: one pass over the pair cache for the whole batch.
#include "platform/physics/PhysicsWorld.hpp"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/physics/PhysicsInternal.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

using namespace physics_detail;

namespace {

// A solid contact counts once the shapes are this close (metres); a trigger
// only when they really overlap.
constexpr float kSolidTouchDistance = 0.01f;
constexpr float kMaxRayLength = 1.0e5f;
// The share of a MovePosition drive that contacts may take and still have the
// body moved on to its target (friction takes well under 1%).
constexpr float kDriveMakeGood = 0.1f;

// A dynamics world whose per-step passes walk only the moving objects. Stock
// Bullet walks every collision object several times per step (aabb update,
// kinematic state, island bookkeeping), which with 15,000 static crops costs
// more than the whole rest of the step.
class StepWorld : public btDiscreteDynamicsWorld {
 public:
  StepWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
            btCollisionConfiguration* config, const std::vector<btCollisionObject*>* followers)
      : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), followers_(followers) {
    setForceUpdateAllAabbs(false);
  }

  // The array half of addCollisionObject; the caller puts the object in the broadphase.
  void Append(btCollisionObject* o) {
    o->setWorldArrayIndex(m_collisionObjects.size());
    m_collisionObjects.push_back(o);
  }

  void updateAabbs() override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
      updateSingleAabb(m_nonStaticRigidBodies[i]);
    for (btCollisionObject* o : *followers_) updateSingleAabb(o);
  }

 protected:
  void saveKinematicState(btScalar dt) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* b = m_nonStaticRigidBodies[i];
      if (b->isKinematicObject()) b->saveKinematicState(dt);
    }
  }

  // Same bookkeeping as the island manager's, over the non-static bodies only:
  // static and kinematic objects keep island tag -1 from creation on.
  void calculateSimulationIslands() override {
    btSimulationIslandManager* islands = getSimulationIslandManager();
    btUnionFind& uf = islands->getUnionFind();
    int n = 0;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* b = m_nonStaticRigidBodies[i];
      b->setIslandTag(b->isStaticOrKinematicObject() ? -1 : n++);
      b->setCompanionId(-1);
      b->setHitFraction(1);
    }
    uf.reset(n);
    islands->findUnions(getDispatcher(), this);
    int index = 0;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* b = m_nonStaticRigidBodies[i];
      if (!b->isStaticOrKinematicObject()) {
        b->setIslandTag(uf.find(index));
        uf.getElement(index).m_sz = b->getWorldArrayIndex();
        b->setCompanionId(-1);
        ++index;
      } else {
        b->setIslandTag(-1);
        b->setCompanionId(-2);
      }
    }
  }

 private:
  const std::vector<btCollisionObject*>* followers_;
};

// Which broadphase pairs are worth a narrowphase: never static with static,
// never two parts of one body, and solid pairs only when one side is dynamic.
class PairFilter : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const int g0 = p0->m_collisionFilterGroup, g1 = p1->m_collisionFilterGroup;
    if (!(g0 & p1->m_collisionFilterMask) || !(g1 & p0->m_collisionFilterMask)) return false;
    const bool m0 = g0 & kGroupMoving, m1 = g1 & kGroupMoving;
    if (!m0 && !m1) return false;
    if (!((g0 | g1) & kGroupTrigger) && !((g0 | g1) & kGroupDynamic)) return false;
    if (m0 && m1) {
      const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
      const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
      if (o0->getUserIndex2() == o1->getUserIndex2()) return false;
    }
    return true;
  }
};

Vec3 AbsVec(const Vec3& v) { return Vec3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

// A collider's shape with the object's scale baked in.
struct ShapeDesc {
  int kind = 0;  // 0 none (unknown collider type), 1 box, 2 sphere, 3/4/5 capsule along x/y/z
  float a = 0, b = 0, c = 0;
  float volume = 0;
  bool operator<(const ShapeDesc& o) const {
    return std::tie(kind, a, b, c) < std::tie(o.kind, o.a, o.b, o.c);
  }
};

ShapeDesc DescOf(const Collider& col, const Vec3& scaleIn) {
  const Vec3 scale = AbsVec(scaleIn);
  constexpr float kMin = 1e-4f;
  ShapeDesc sp;
  if (auto* box = dynamic_cast<const BoxCollider*>(&col)) {
    const Vec3 h = glm::max(AbsVec(box->size()) * scale * 0.5f, Vec3(kMin));
    sp = {1, h.x, h.y, h.z, 8 * h.x * h.y * h.z};
  } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&col)) {
    const float r =
        std::max(std::fabs(sphere->radius()) * std::max({scale.x, scale.y, scale.z}), kMin);
    sp = {2, r, 0, 0, 4.18879f * r * r * r};
  } else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&col)) {
    const int axis = static_cast<int>(capsule->direction());
    const float along = scale[axis];
    const float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
    const float r = std::max(std::fabs(capsule->radius()) * across, kMin);
    const float cylinder = std::max(std::fabs(capsule->height()) * along - 2 * r, 0.0f);
    sp = {3 + axis, r, cylinder, 0, 3.14159265f * r * r * cylinder + 4.18879f * r * r * r};
  }
  return sp;
}

std::unique_ptr<btCollisionShape> BuildShape(const ShapeDesc& sp) {
  switch (sp.kind) {
    case 1: {
      auto shape = std::make_unique<btBoxShape>(btVector3(sp.a, sp.b, sp.c));
      shape->setMargin(std::min(0.04f, 0.2f * std::min({sp.a, sp.b, sp.c})));
      return shape;
    }
    case 2:
      return std::make_unique<btSphereShape>(sp.a);
    case 3:
      return std::make_unique<btCapsuleShapeX>(sp.a, sp.b);
    case 4:
      return std::make_unique<btCapsuleShape>(sp.a, sp.b);
    case 5:
      return std::make_unique<btCapsuleShapeZ>(sp.a, sp.b);
    default:
      return nullptr;
  }
}

std::unique_ptr<btCollisionShape> MakeShape(const Collider& c, const Vec3& scale, float* volume) {
  const ShapeDesc sp = DescOf(c, scale);
  *volume = sp.volume;
  return BuildShape(sp);
}

Pose WorldPose(const Transform& t) { return {t.position(), t.rotation()}; }

// A transform only takes a new stamp when it changes while clean (read since
// its last change), so a stamp is recorded only right after a read.
uint64_t CleanStamp(const Transform& t) {
  (void)t.position();
  return t.changeStamp();
}

// The collider's frame: its object's pose moved to the (scaled) centre.
Pose ColliderFrame(const Collider& c, const Vec3& scale) {
  Pose pose = WorldPose(c.transform());
  pose.p += pose.q * (c.center() * scale);
  return pose;
}

bool NearlyEqual(const Pose& a, const Pose& b) {
  constexpr float kEps = 1e-5f;
  const Vec3 d = a.p - b.p;
  if (std::fabs(d.x) > kEps || std::fabs(d.y) > kEps || std::fabs(d.z) > kEps) return false;
  return std::fabs(glm::dot(a.q, b.q)) > 1 - 1e-7f;
}

int Depth(const GameObject* g) {
  int d = 0;
  for (const GameObject* p = g->parent(); p; p = p->parent()) ++d;
  return d;
}

// True when the object and all its parents are live (not waiting to be destroyed).
bool Receives(const GameObject* g) {
  if (!g->activeInHierarchy()) return false;
  for (const GameObject* p = g; p; p = p->parent())
    if (p->destroyPending()) return false;
  return true;
}

enum class HookKind : uint8_t { Enter, Stay, Exit };

}  // namespace

// ---------------------------------------------------------------------------

struct ContactRecord {
  uint64_t a = 0, b = 0;  // serials, a < b
  bool trigger = false;
  Ref<Collider> ca, cb;
  int count = 0;
  ContactPoint points[4];          // normals point from b toward a
  Vec3 relativeVelocity{0, 0, 0};  // a's body minus b's

  bool operator<(const ContactRecord& o) const {
    return std::tie(a, b, trigger) < std::tie(o.a, o.b, o.trigger);
  }
  bool SameKey(const ContactRecord& o) const {
    return a == o.a && b == o.b && trigger == o.trigger;
  }
};

struct PhysicsWorld::Impl {
  PhysicsWorld* owner;
  Scene* scene;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  PairFilter filter;
  std::vector<btCollisionObject*> followers;  // trigger objects that ride on bodies
  std::unique_ptr<StepWorld> world;
  Vec3 gravity{0, -9.81f, 0};

  uint64_t nextSerial = 1;
  uint64_t steps = 0;
  std::vector<ColliderState*> statics;
  std::vector<BodyState*> bodies;  // registration order
  std::vector<ColliderState*> unresolved;
  // Static objects waiting for the batched removal, with their shapes.
  struct Doomed {
    std::unique_ptr<btCollisionObject> object;
    btCollisionShape* shape;  // shared; released once the object is gone
  };
  std::vector<Doomed> doomed;
  // Static colliders of equal shape and scale (a field of crops) share one
  // Bullet shape; the shape's user pointer leads back to its entry here.
  struct SharedShape {
    std::unique_ptr<btCollisionShape> shape;
    size_t users = 0;
    ShapeDesc desc;
  };
  std::map<ShapeDesc, SharedShape> sharedShapes;
  struct LeafItem {
    float c[3];
    btDbvtNode* node;
    uint32_t code;
    uint32_t order;
  };
  std::vector<LeafItem> leafScratch;

  btCollisionShape* AcquireShape(const ShapeDesc& desc) {
    SharedShape& entry = sharedShapes[desc];
    if (!entry.shape) {
      entry.shape = BuildShape(desc);
      entry.desc = desc;
      entry.shape->setUserPointer(&entry);
    }
    ++entry.users;
    return entry.shape.get();
  }

  void ReleaseShape(btCollisionShape* shape) {
    auto* entry = static_cast<SharedShape*>(shape->getUserPointer());
    if (--entry->users == 0) sharedShapes.erase(entry->desc);
  }
  std::vector<btCollisionObject*> pendingAdds;  // static objects not yet in Bullet
  // Segments come and go all race long: their collision objects and states are
  // kept for the next segment instead of going back to the allocator.
  static constexpr size_t kMaxSpares = 4096;
  std::vector<std::unique_ptr<btCollisionObject>> spareObjects;
  std::vector<std::unique_ptr<ColliderState>> spareStates;

  std::unique_ptr<btCollisionObject> NewObject() {
    if (spareObjects.empty()) return std::make_unique<btCollisionObject>();
    std::unique_ptr<btCollisionObject> o = std::move(spareObjects.back());
    spareObjects.pop_back();
    o->~btCollisionObject();
    new (o.get()) btCollisionObject();
    return o;
  }

  ColliderState* NewColliderState() {
    if (spareStates.empty()) return new ColliderState;
    ColliderState* s = spareStates.back().release();
    spareStates.pop_back();
    *s = ColliderState{};
    return s;
  }

  void FreeColliderState(ColliderState* s) {
    if (spareStates.size() < kMaxSpares && !s->object && !s->shape) {
      spareStates.emplace_back(s);
    } else {
      delete s;
    }
  }
  bool anyDirtyBody = false;

  std::vector<ContactRecord> previous, current;
  std::vector<Ref<Component>> receivers;
  size_t colliderCount = 0;

  Impl(PhysicsWorld* o, Scene* s) : owner(o), scene(s) {
    world = std::make_unique<StepWorld>(&dispatcher, &broadphase, &solver, &config, &followers);
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    gravity = scene->settings().gravity;
    world->setGravity(ToBt(gravity));
  }

  ~Impl() {
    // Untie every component first so none reaches back into a dead world.
    for (BodyState* b : bodies) {
      b->rb->link_.state = nullptr;
      if (b->inBulletWorld) world->removeRigidBody(b->body.get());
      for (ColliderState* s : b->colliders) DeleteCollider(s);
      delete b;
    }
    for (ColliderState* s : statics) DeleteCollider(s);
    for (ColliderState* s : unresolved) DeleteCollider(s);
    FlushDoomed();
  }

  void DeleteCollider(ColliderState* s) {
    s->collider->link_.state = nullptr;
    if (s->object && s->object->getBroadphaseHandle())
      world->removeCollisionObject(s->object.get());
    s->object.reset();
    delete s;
  }

  // ---- registration ----

  // The nearest registered body at or above `g`. Bodies are few, so comparing
  // against their objects beats asking every object for a Rigidbody.
  BodyState* FindBody(const GameObject* g) const {
    if (bodies.empty()) return nullptr;
    for (; g; g = g->parent()) {
      for (BodyState* b : bodies)
        if (b->rb->gameObject() == g) return b;
    }
    return nullptr;
  }

  void AddCollider(Collider& c) {
    if (c.link_.state) return;
    ColliderState* s = NewColliderState();
    s->collider = &c;
    s->world = owner;
    s->transform = &c.transform();
    s->serial = nextSerial++;
    c.link_.state = s;
    ++colliderCount;
    Place(s);
  }

  // Puts a registered collider where it belongs: on its body or static.
  void Place(ColliderState* s) {
    s->pendingResolve = false;
    if (BodyState* b = FindBody(s->collider->gameObject())) {
      Attach(s, b);
    } else {
      MakeStatic(s);
    }
  }

  void MakeStatic(ColliderState* s) {
    Collider& c = *s->collider;
    s->body = nullptr;
    s->scale = c.transform().lossyScale();
    const ShapeDesc desc = DescOf(c, s->scale);
    s->volume = desc.volume;
    s->trigger = c.isTrigger();
    s->stamp = CleanStamp(*s->transform);
    s->staticIndex = statics.size();
    statics.push_back(s);
    // From now on the scene says when this object may have moved.
    c.transform().SetWatched(true);
    if (desc.kind == 0) return;
    s->object = NewObject();
    btCollisionObject* o = s->object.get();
    o->setCollisionShape(AcquireShape(desc));
    o->setWorldTransform(ColliderFrame(c, s->scale).ToBt());
    o->setInterpolationWorldTransform(o->getWorldTransform());
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (s->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o->setCollisionFlags(flags);
    o->setUserPointer(s);
    o->setUserIndex(kKindCollider);
    o->setUserIndex2(0);
    // Sleeping statics are skipped by every per-object pass Bullet still makes.
    o->forceActivationState(ISLAND_SLEEPING);
    o->setUserIndex3(s->trigger ? kGroupTrigger : kGroupSolid);
    pendingAdds.push_back(o);
  }

  // Adds the waiting static objects straight into the broadphase's tree of
  // fixed objects. Inserting a segment's crops one by one walks the 15,000-leaf
  // tree 1,500 times (and the stock path does it twice, moving them from the
  // moving tree to the fixed one a step later); instead the batch gets a
  // balanced subtree of its own, hung under a new root, and only the moving
  // objects are tested against it for pairs.
  void FlushAdds() {
    if (pendingAdds.empty()) return;
    std::vector<LeafItem>& leaves = leafScratch;
    leaves.clear();
    btDbvtProxy*& fixedList = broadphase.m_stageRoots[btDbvtBroadphase::STAGECOUNT];
    for (btCollisionObject* o : pendingAdds) {
      if (o->getUserIndex() == kKindNone) continue;  // removed before it was added
      world->Append(o);
      btVector3 lo, hi;
      o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
      auto* proxy = new (btAlignedAlloc(sizeof(btDbvtProxy), 16))
          btDbvtProxy(lo, hi, o, o->getUserIndex3(), -1);
      proxy->stage = btDbvtBroadphase::STAGECOUNT;
      proxy->m_uniqueId = ++broadphase.m_gid;
      btDbvtNode* leaf = NewNode();
      leaf->volume = btDbvtVolume::FromMM(lo, hi);
      leaf->data = proxy;
      proxy->leaf = leaf;
      proxy->links[0] = nullptr;
      proxy->links[1] = fixedList;
      if (fixedList) fixedList->links[0] = proxy;
      fixedList = proxy;
      o->setBroadphaseHandle(proxy);
      const btVector3 c = (lo + hi) * 0.5f;
      leaves.push_back({{c.x(), c.y(), c.z()}, leaf, 0, static_cast<uint32_t>(leaves.size())});
    }
    pendingAdds.clear();
    if (leaves.empty()) return;
    btDbvtNode* sub = BuildTree(leaves);
    btDbvt& fixed = broadphase.m_sets[btDbvtBroadphase::FIXED_SET];
    if (!fixed.m_root) {
      fixed.m_root = sub;
    } else {
      btDbvtNode* top = NewNode();
      top->childs[0] = fixed.m_root;
      top->childs[1] = sub;
      Merge(fixed.m_root->volume, sub->volume, top->volume);
      fixed.m_root->parent = top;
      sub->parent = top;
      fixed.m_root = top;
    }
    fixed.m_leaves += static_cast<int>(leaves.size());
    btDbvt& moving = broadphase.m_sets[btDbvtBroadphase::DYNAMIC_SET];
    if (moving.m_root) {
      struct PairAdder : btDbvt::ICollide {
        btOverlappingPairCache* cache;
        void Process(const btDbvtNode* a, const btDbvtNode* b) override {
          auto* pa = static_cast<btDbvtProxy*>(a->data);
          auto* pb = static_cast<btDbvtProxy*>(b->data);
          if (pa->m_uniqueId > pb->m_uniqueId) std::swap(pa, pb);
          cache->addOverlappingPair(pa, pb);
        }
      } adder;
      adder.cache = broadphase.m_paircache;
      moving.collideTT(moving.m_root, sub, adder);
    }
  }

  // Nodes are allocated the way the tree itself frees them.
  static btDbvtNode* NewNode() {
    auto* n = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
    n->parent = nullptr;
    n->childs[0] = n->childs[1] = nullptr;
    return n;
  }

  // Leaves sorted along a Morton curve over the batch's bounds, then split in
  // halves: neighbours in the order are neighbours in space, so each half is a
  // compact box.
  static btDbvtNode* BuildTree(std::vector<LeafItem>& v) {
    float mn[3] = {v[0].c[0], v[0].c[1], v[0].c[2]}, mx[3] = {mn[0], mn[1], mn[2]};
    for (const LeafItem& it : v) {
      for (int k = 0; k < 3; ++k) {
        mn[k] = std::min(mn[k], it.c[k]);
        mx[k] = std::max(mx[k], it.c[k]);
      }
    }
    auto spread = [](uint32_t x) {  // 10 bits to every third of 30
      x &= 0x3FF;
      x = (x | (x << 16)) & 0x30000FF;
      x = (x | (x << 8)) & 0x300F00F;
      x = (x | (x << 4)) & 0x30C30C3;
      x = (x | (x << 2)) & 0x9249249;
      return x;
    };
    for (LeafItem& it : v) {
      uint32_t code = 0;
      for (int k = 0; k < 3; ++k) {
        const float range = mx[k] - mn[k];
        const float t = range > 0 ? (it.c[k] - mn[k]) / range : 0;
        code |= spread(static_cast<uint32_t>(t * 1023.0f)) << k;
      }
      it.code = code;
    }
    std::sort(v.begin(), v.end(), [](const LeafItem& a, const LeafItem& b) {
      return a.code != b.code ? a.code < b.code : a.order < b.order;
    });
    return Halve(v, 0, v.size());
  }

  static btDbvtNode* Halve(const std::vector<LeafItem>& v, size_t lo, size_t hi) {
    if (hi - lo == 1) return v[lo].node;
    const size_t mid = lo + (hi - lo) / 2;
    btDbvtNode* node = NewNode();
    node->childs[0] = Halve(v, lo, mid);
    node->childs[1] = Halve(v, mid, hi);
    node->childs[0]->parent = node;
    node->childs[1]->parent = node;
    Merge(node->childs[0]->volume, node->childs[1]->volume, node->volume);
    return node;
  }

  void RemoveStatic(ColliderState* s) {
    ColliderState* last = statics.back();
    statics[s->staticIndex] = last;
    last->staticIndex = s->staticIndex;
    statics.pop_back();
    if (s->object) {
      s->object->setUserPointer(nullptr);
      s->object->setUserIndex(kKindNone);
      btCollisionShape* shape = s->object->getCollisionShape();
      doomed.push_back({std::move(s->object), shape});
    }
  }

  void Attach(ColliderState* s, BodyState* b) {
    Collider& c = *s->collider;
    s->body = b;
    b->colliders.push_back(s);
    s->scale = c.transform().lossyScale();
    s->shape = MakeShape(c, s->scale, &s->volume);
    s->trigger = c.isTrigger();
    s->stamp = CleanStamp(*s->transform);
    s->offset = WorldPose(*b->transform).Inverse() * ColliderFrame(c, s->scale);
    if (!s->shape) return;
    if (s->trigger) {
      s->object = std::make_unique<btCollisionObject>();
      btCollisionObject* o = s->object.get();
      o->setCollisionShape(s->shape.get());
      o->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                           btCollisionObject::CF_NO_CONTACT_RESPONSE);
      o->setUserPointer(s);
      o->setUserIndex(kKindCollider);
      o->setUserIndex2(static_cast<int>(b->serial));
      o->forceActivationState(DISABLE_DEACTIVATION);
      o->setWorldTransform((WorldPose(*b->transform) * s->offset).ToBt());
      world->addCollisionObject(o, kGroupMoving | kGroupTrigger, -1);
      followers.push_back(o);
    } else {
      MarkDirty(b);
    }
  }

  void Detach(ColliderState* s) {
    BodyState* b = s->body;
    if (s->object) {
      followers.erase(std::find(followers.begin(), followers.end(), s->object.get()));
      world->removeCollisionObject(s->object.get());
      s->object.reset();
    } else if (s->shape) {
      MarkDirty(b);
    }
    b->colliders.erase(std::find(b->colliders.begin(), b->colliders.end(), s));
    s->body = nullptr;
    // A solid child stays in the compound until the rebuild; keep its shape
    // alive until then by parking it with the body.
    if (s->shape && !s->trigger) retiredShapes.push_back(std::move(s->shape));
    s->shape.reset();
  }
  std::vector<std::unique_ptr<btCollisionShape>> retiredShapes;

  // Takes a collider out of wherever it is, leaving it registered.
  void Unplace(ColliderState* s) {
    if (s->pendingResolve) {
      unresolved.erase(std::find(unresolved.begin(), unresolved.end(), s));
      s->pendingResolve = false;
    } else if (s->body) {
      Detach(s);
    } else {
      RemoveStatic(s);
    }
  }

  void RemoveCollider(Collider& c) {
    ColliderState* s = c.link_.state;
    if (!s) return;
    Unplace(s);
    c.link_.state = nullptr;
    --colliderCount;
    FreeColliderState(s);
  }

  void ColliderChanged(Collider& c) {
    ColliderState* s = c.link_.state;
    if (!s || s->pendingResolve) return;
    Unplace(s);
    Place(s);
  }

  void MarkDirty(BodyState* b) {
    b->dirty = true;
    anyDirtyBody = true;
  }

  void AddBody(Rigidbody& rb) {
    if (rb.link_.state) return;
    auto* b = new BodyState;
    b->rb = &rb;
    b->world = owner;
    b->transform = &rb.transform();
    b->serial = nextSerial++;
    b->placeholder = std::make_unique<btSphereShape>(0.05f);
    b->compound = std::make_unique<btCompoundShape>(false);
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, b->compound.get());
    b->body = std::make_unique<btRigidBody>(info);
    b->body->setUserPointer(b);
    b->body->setUserIndex(kKindBody);
    b->body->setUserIndex2(static_cast<int>(b->serial));
    b->body->setFlags(BT_DISABLE_WORLD_GRAVITY);
    b->body->forceActivationState(DISABLE_DEACTIVATION);
    b->body->setDamping(0, 0);
    b->body->setLinearVelocity(ToBt(rb.velocity_));
    b->body->setAngularVelocity(ToBt(rb.angularVelocity_));
    rb.link_.state = b;
    bodies.push_back(b);
    MarkDirty(b);
    // Colliders already registered below this body now move with it.
    for (Collider* c : rb.gameObject()->GetComponentsInChildren<Collider>()) {
      ColliderState* s = c->link_.state;
      if (!s || s->pendingResolve) continue;
      if (FindBody(c->gameObject()) != s->body) {
        Unplace(s);
        Place(s);
      }
    }
  }

  // `tearDown`: called from the component's destructor, so the objects around
  // must not be touched; the colliders find their new place at the next flush.
  void RemoveBody(Rigidbody& rb) {
    BodyState* b = rb.link_.state;
    if (!b) return;
    rb.link_.state = nullptr;
    rb.velocity_ = Vec3(0);
    rb.angularVelocity_ = Vec3(0);
    while (!b->colliders.empty()) {
      ColliderState* s = b->colliders.back();
      Detach(s);
      s->pendingResolve = true;
      unresolved.push_back(s);
    }
    if (b->inBulletWorld) world->removeRigidBody(b->body.get());
    bodies.erase(std::find(bodies.begin(), bodies.end(), b));
    delete b;
  }

  // ---- flush: deferred work that must be done before a step or a query ----

  void Flush() {
    if (!unresolved.empty()) {
      std::vector<ColliderState*> list;
      list.swap(unresolved);
      for (ColliderState* s : list) Place(s);
    }
    if (anyDirtyBody) {
      anyDirtyBody = false;
      for (BodyState* b : bodies)
        if (b->dirty) RebuildBody(b);
    }
    // Every compound that could still point at these was just rebuilt.
    retiredShapes.clear();
    FlushAdds();
    FlushDoomed();
  }

  // Removes the waiting static objects with one pass over the pair cache,
  // instead of the two passes per object that a plain removal makes.
  void FlushDoomed() {
    if (doomed.empty()) return;
    struct Drop : btOverlapCallback {
      bool processOverlap(btBroadphasePair& pair) override {
        return static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject)->getUserIndex() ==
                   kKindNone ||
               static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject)->getUserIndex() ==
                   kKindNone;
      }
    } drop;
    broadphase.getOverlappingPairCache()->processAllOverlappingPairs(&drop, &dispatcher);
    for (Doomed& d : doomed) {
      btCollisionObject* o = d.object.get();
      if (o->getWorldArrayIndex() < 0) continue;  // never made it into Bullet
      auto* proxy = static_cast<btDbvtProxy*>(o->getBroadphaseHandle());
      if (proxy) {
        if (proxy->stage == btDbvtBroadphase::STAGECOUNT) {
          broadphase.m_sets[1].remove(proxy->leaf);
        } else {
          broadphase.m_sets[0].remove(proxy->leaf);
        }
        btDbvtProxy*& list = broadphase.m_stageRoots[proxy->stage];
        if (proxy->links[0]) {
          proxy->links[0]->links[1] = proxy->links[1];
        } else {
          list = proxy->links[1];
        }
        if (proxy->links[1]) proxy->links[1]->links[0] = proxy->links[0];
        proxy->~btDbvtProxy();
        btAlignedFree(proxy);
        o->setBroadphaseHandle(nullptr);
      }
      world->removeCollisionObject(o);
    }
    broadphase.m_needcleanup = true;
    for (Doomed& d : doomed) {
      ReleaseShape(d.shape);
      if (spareObjects.size() < kMaxSpares) spareObjects.push_back(std::move(d.object));
    }
    doomed.clear();
  }

  void RebuildBody(BodyState* b) {
    b->dirty = false;
    Rigidbody& rb = *b->rb;
    btRigidBody* body = b->body.get();
    const Vec3 oldCom = b->comPose;
    const btVector3 v = body->getLinearVelocity(), w = body->getAngularVelocity();
    if (b->inBulletWorld) {
      world->removeRigidBody(body);
      b->inBulletWorld = false;
    }
    // Centre of mass: as set, or the volume-weighted centre of the solids.
    const Vec3 bodyScale = rb.transform().lossyScale();
    Vec3 com(0);
    if (rb.comSet_) {
      com = rb.com_ * bodyScale;
    } else {
      float total = 0;
      for (ColliderState* s : b->colliders) {
        if (s->trigger || !s->shape) continue;
        com += s->offset.p * s->volume;
        total += s->volume;
      }
      if (total > 0) com /= total;
    }
    b->comPose = com;
    auto compound = std::make_unique<btCompoundShape>(false);
    b->empty = true;
    for (ColliderState* s : b->colliders) {
      if (s->trigger || !s->shape) continue;
      Pose child = s->offset;
      child.p -= com;
      s->shape->setUserPointer(s);
      compound->addChildShape(child.ToBt(), s->shape.get());
      b->empty = false;
    }
    if (b->empty) compound->addChildShape(btTransform::getIdentity(), b->placeholder.get());
    body->setCollisionShape(compound.get());
    b->compound = std::move(compound);

    b->kinematic = rb.isKinematic_;
    int flags = body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b->kinematic) {
      body->setMassProps(0, btVector3(0, 0, 0));
      // Zero mass marks a body static; a kinematic one must stay among the
      // moving bodies, whose list every per-step pass here walks.
      flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
      flags &= ~btCollisionObject::CF_STATIC_OBJECT;
      body->setCollisionFlags(flags);
    } else {
      body->setCollisionFlags(flags & ~btCollisionObject::CF_STATIC_OBJECT);
      const float mass = std::max(rb.mass_, 1e-7f);
      b->builtMass = mass;
      btVector3 inertia(0, 0, 0);
      if (b->empty) {
        const float i = 0.1f * mass;
        inertia.setValue(i, i, i);
      } else {
        b->compound->calculateLocalInertia(mass, inertia);
      }
      body->setMassProps(mass, inertia);
    }
    ApplyFactors(b);
    body->updateInertiaTensor();
    // Keep the object where it is; the body's origin is its centre of mass.
    const Pose objPose = WorldPose(*b->transform);
    const btTransform t = (objPose * Pose{com, Quat(1, 0, 0, 0)}).ToBt();
    body->setWorldTransform(t);
    body->setInterpolationWorldTransform(t);
    if (!b->kinematic) {
      // The new centre moves with the old one's rotation.
      const btVector3 shift = ToBt(objPose.q * (com - oldCom));
      body->setLinearVelocity(v + w.cross(shift));
      body->setAngularVelocity(w);
    }
    int group = kGroupMoving | kGroupSolid;
    if (!b->kinematic) group |= kGroupDynamic;
    if (b->empty) group = 0;
    world->addRigidBody(body, group, b->empty ? 0 : -1);
    body->forceActivationState(DISABLE_DEACTIVATION);
    b->inBulletWorld = true;
    ApplyGravity(b);
    b->stamp = CleanStamp(*b->transform);
    UpdateFollowers(b, objPose);
  }

  void ApplyFactors(BodyState* b) {
    const Rigidbody& rb = *b->rb;
    b->body->setLinearFactor(
        btVector3(rb.freeze_[0] ? 0 : 1, rb.freeze_[1] ? 0 : 1, rb.freeze_[2] ? 0 : 1));
    b->body->setAngularFactor(
        btVector3(rb.freeze_[3] ? 0 : 1, rb.freeze_[4] ? 0 : 1, rb.freeze_[5] ? 0 : 1));
  }

  void ApplyGravity(BodyState* b) {
    const bool on = b->rb->useGravity_ && !b->kinematic;
    b->body->setGravity(on ? ToBt(gravity) : btVector3(0, 0, 0));
  }

  void UpdateFollowers(BodyState* b, const Pose& objPose) {
    for (ColliderState* s : b->colliders)
      if (s->object) s->object->setWorldTransform((objPose * s->offset).ToBt());
  }

  void BodyChanged(Rigidbody& rb, bool rebuild) {
    BodyState* b = rb.link_.state;
    if (!b) return;
    if (rebuild) {
      MarkDirty(b);
      return;
    }
    // Mass, kinematic state and centre of mass change the body's build; the
    // rest is cheap enough to set directly.
    const Vec3 scale = rb.transform().lossyScale();
    const bool comChanged = rb.comSet_ ? rb.com_ * scale != b->comPose : false;
    if (rb.isKinematic_ != b->kinematic || comChanged || b->dirty ||
        (!b->kinematic && std::max(rb.mass_, 1e-7f) != b->builtMass)) {
      MarkDirty(b);
      return;
    }
    ApplyFactors(b);
    ApplyGravity(b);
  }

  // ---- the step ----

  bool IsStatic(const ColliderState* s) const {
    return !s->body && s->staticIndex < statics.size() && statics[s->staticIndex] == s;
  }

  void PollStatics() {
    // Only objects the scene reports as possibly moved: the thousands of crops
    // standing still cost nothing per step.
    std::vector<ColliderState*> moved;
    for (const Ref<GameObject>& ref : scene->TakeWatchedChanges()) {
      GameObject* g = ref.Get();
      if (!g) continue;
      for (const auto& comp : g->components()) {
        auto* c = dynamic_cast<Collider*>(comp.get());
        if (!c || !c->link_.state) continue;
        ColliderState* s = c->link_.state;
        if (!IsStatic(s) || s->transform->changeStamp() == s->stamp) continue;
        if (std::find(moved.begin(), moved.end(), s) == moved.end()) moved.push_back(s);
      }
    }
    for (ColliderState* s : moved) {
      Collider& c = *s->collider;
      if (FindBody(c.gameObject()) != nullptr || c.transform().lossyScale() != s->scale) {
        Unplace(s);
        Place(s);
        continue;
      }
      s->stamp = CleanStamp(*s->transform);
      if (!s->object) continue;
      s->object->setWorldTransform(ColliderFrame(c, s->scale).ToBt());
      if (s->object->getBroadphaseHandle()) world->updateSingleAabb(s->object.get());
    }
  }

  // Colliders on a body whose own transform moved relative to the body.
  void RefreshOffsets(BodyState* b, bool all) {
    bool compoundChanged = false;
    std::vector<ColliderState*> rescaled;
    for (ColliderState* s : b->colliders) {
      if (!all && s->transform->changeStamp() == s->stamp) continue;
      s->stamp = CleanStamp(*s->transform);
      const Collider& c = *s->collider;
      // A new scale needs a new shape; a new parent may mean another body.
      if (c.transform().lossyScale() != s->scale || FindBody(c.gameObject()) != b) {
        rescaled.push_back(s);
        continue;
      }
      const Pose offset = WorldPose(*b->transform).Inverse() * ColliderFrame(c, s->scale);
      if (NearlyEqual(offset, s->offset)) continue;
      s->offset = offset;
      if (!s->object && s->shape) compoundChanged = true;
    }
    if (compoundChanged) MarkDirty(b);
    for (ColliderState* s : rescaled) {
      Unplace(s);
      Place(s);
    }
  }

  void PreStep(BodyState* b, float dt) {
    btRigidBody* body = b->body.get();
    const Transform& t = *b->transform;
    const uint64_t stamp = CleanStamp(t);
    Pose pose = WorldPose(t);
    const bool teleported = stamp != b->stamp;
    b->stamp = stamp;
    RefreshOffsets(b, teleported);
    if (b->dirty) RebuildBody(b);
    const Pose com{b->comPose, Quat(1, 0, 0, 0)};
    b->placed = false;
    b->driven = false;
    if (b->kinematic) {
      if (b->hasDrive) pose.p = b->driveTarget;
      if (b->hasTurn) pose.q = b->turnTarget;
      b->placed = b->hasDrive || b->hasTurn;
      if (teleported || b->placed) body->setWorldTransform((pose * com).ToBt());
    } else {
      if (b->hasTurn) pose.q = b->turnTarget;
      if (teleported || b->hasTurn) {
        const btTransform bt = (pose * com).ToBt();
        body->setWorldTransform(bt);
        body->setInterpolationWorldTransform(bt);
      }
      const Rigidbody& rb = *b->rb;
      const btVector3 lin = body->getLinearFactor(), ang = body->getAngularFactor();
      btVector3 v = body->getLinearVelocity(), w = body->getAngularVelocity();
      v *= std::max(0.0f, 1 - rb.drag_ * dt);
      w *= std::max(0.0f, 1 - rb.angularDrag_ * dt);
      v += ToBt(b->impulse) * body->getInvMass();
      w += body->getInvInertiaTensorWorld() * ToBt(b->angularImpulse) + ToBt(b->angularDv) +
           ToBt(b->angularAccel) * dt;
      body->applyCentralForce(ToBt(b->force));
      body->applyTorque(ToBt(b->torque));
      v *= lin;
      w *= ang;
      btVector3 u(0, 0, 0);
      if (b->hasDrive) {
        u = ToBt((b->driveTarget - pose.p) / dt) * lin;
        b->stepDt = dt;
        b->driven = true;
        b->driveVelocity = ToVec(u);
      }
      body->setLinearVelocity(v + u);
      body->setAngularVelocity(w);
      b->preVelocity = ToVec(v + u);
    }
    b->prePose = pose;
    b->readPose = WorldPose(t);
    b->force = b->impulse = b->torque = b->angularAccel = b->angularImpulse = b->angularDv =
        Vec3(0);
    b->hasDrive = b->hasTurn = false;
    UpdateFollowers(b, pose);
  }

  void PostStep(const std::vector<BodyState*>& order) {
    for (BodyState* b : order) {
      btRigidBody* body = b->body.get();
      Transform& t = const_cast<Transform&>(*b->transform);
      if (b->kinematic) {
        b->preVelocity = ToVec(body->getLinearVelocity());
        if (b->placed) t.SetPositionAndRotation(b->prePose.p, b->prePose.q);
        continue;
      }
      if (b->driven) {
        // Per world axis (the game drives along them): what the contacts took
        // from the drive must not turn into speed backwards, off a wall or a
        // fence. A small loss (ground friction, a grazing touch) is made good by
        // moving the rest of the way; a big one (a wall) stands.
        const Vec3 u = b->driveVelocity;
        const Vec3 before = b->preVelocity - u;
        Vec3 own = ToVec(body->getLinearVelocity()) - u;
        Vec3 makeGood(0);
        for (int k = 0; k < 3; ++k) {
          if (u[k] == 0) continue;
          const float sign = u[k] > 0 ? 1.0f : -1.0f;
          const float floor = std::min(sign * before[k], 0.0f);
          const float along = sign * own[k];
          if (along >= floor) continue;
          const float lost = floor - along;
          own[k] += sign * lost;
          if (lost < kDriveMakeGood * std::fabs(u[k])) makeGood[k] = sign * lost * b->stepDt;
        }
        if (makeGood != Vec3(0)) {
          btTransform moved = body->getWorldTransform();
          moved.setOrigin(moved.getOrigin() + ToBt(makeGood));
          body->setWorldTransform(moved);
          body->setInterpolationWorldTransform(moved);
        }
        body->setLinearVelocity(ToBt(own));
      }
      const Pose com{b->comPose, Quat(1, 0, 0, 0)};
      Pose sim = Pose::From(body->getWorldTransform()) * com.Inverse();
      // A body below another body rides along with its parent's move.
      const Pose now = WorldPose(t);
      if (!(now == b->readPose)) {
        sim = now * b->readPose.Inverse() * sim;
        const btTransform bt = (sim * com).ToBt();
        body->setWorldTransform(bt);
        body->setInterpolationWorldTransform(bt);
      }
      if (!(sim == now)) t.SetPositionAndRotation(sim.p, glm::normalize(sim.q));
    }
    for (BodyState* b : order) {
      b->stamp = CleanStamp(*b->transform);
      for (ColliderState* s : b->colliders) s->stamp = CleanStamp(*s->transform);
      if (!b->kinematic || b->placed) {
        const Pose com{b->comPose, Quat(1, 0, 0, 0)};
        UpdateFollowers(b, Pose::From(b->body->getWorldTransform()) * com.Inverse());
      }
    }
  }

  void Step(float dt) {
    if (!(dt > 0)) return;
    const Vec3 g = scene->settings().gravity;
    if (g != gravity) {
      gravity = g;
      world->setGravity(ToBt(g));
      for (BodyState* b : bodies) ApplyGravity(b);
    }
    Flush();
    PollStatics();
    for (BodyState* b : bodies) PreStep(b, dt);
    Flush();
    world->stepSimulation(dt, 0, dt);
    std::vector<BodyState*> order = bodies;
    std::stable_sort(order.begin(), order.end(), [](BodyState* x, BodyState* y) {
      return Depth(x->rb->gameObject()) < Depth(y->rb->gameObject());
    });
    PostStep(order);
    ++steps;
    Collect();
    Dispatch();
  }

  // ---- contacts ----

  ColliderState* Resolve(const btCollisionObject* o, int index) const {
    switch (o->getUserIndex()) {
      case kKindCollider:
        return static_cast<ColliderState*>(o->getUserPointer());
      case kKindBody: {
        const auto* b = static_cast<const BodyState*>(o->getUserPointer());
        const btCompoundShape* cs = b->compound.get();
        if (index < 0 || index >= cs->getNumChildShapes()) {
          if (cs->getNumChildShapes() != 1) return nullptr;
          index = 0;
        }
        return static_cast<ColliderState*>(cs->getChildShape(index)->getUserPointer());
      }
      default:
        return nullptr;
    }
  }

  static Vec3 BodyVelocity(const ColliderState* s) {
    return s->body ? s->body->preVelocity : Vec3(0);
  }

  void Collect() {
    current.clear();
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      const int points = m->getNumContacts();
      if (points == 0) continue;
      for (int j = 0; j < points; ++j) {
        const btManifoldPoint& cp = m->getContactPoint(j);
        ColliderState* sa = Resolve(m->getBody0(), cp.m_index0);
        ColliderState* sb = Resolve(m->getBody1(), cp.m_index1);
        if (!sa || !sb || sa == sb) continue;
        const bool trigger = sa->trigger || sb->trigger;
        const float d = cp.getDistance();
        if (trigger ? !(d < 0) : !(d < kSolidTouchDistance)) continue;
        Vec3 normal = ToVec(cp.m_normalWorldOnB);  // from b toward a
        if (sa->serial > sb->serial) {
          std::swap(sa, sb);
          normal = -normal;
        }
        ContactRecord* r = nullptr;
        if (!current.empty() && current.back().a == sa->serial && current.back().b == sb->serial &&
            current.back().trigger == trigger) {
          r = &current.back();
        } else {
          current.emplace_back();
          r = &current.back();
          r->a = sa->serial;
          r->b = sb->serial;
          r->trigger = trigger;
          r->ca = sa->collider;
          r->cb = sb->collider;
          r->relativeVelocity = BodyVelocity(sa) - BodyVelocity(sb);
        }
        if (!trigger && r->count < 4) {
          ContactPoint& p = r->points[r->count++];
          p.point = ToVec((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f);
          p.normal = normal;
          p.separation = d;
        }
      }
    }
    std::sort(current.begin(), current.end());
    // Merge the records of one pair that came from several manifolds.
    size_t out = 0;
    for (size_t i = 0; i < current.size(); ++i) {
      if (out > 0 && current[out - 1].SameKey(current[i])) {
        ContactRecord& dst = current[out - 1];
        for (int k = 0; k < current[i].count && dst.count < 4; ++k)
          dst.points[dst.count++] = current[i].points[k];
        continue;
      }
      if (out != i) current[out] = current[i];
      ++out;
    }
    current.resize(out);
  }

  // The collider behind a reference, if it is still the registration the pair saw.
  static Collider* Live(const Ref<Collider>& ref, uint64_t serial) {
    Collider* c = ref.Get();
    return c && c->link_.state && c->link_.state->serial == serial ? c : nullptr;
  }

  void Deliver(HookKind kind, const ContactRecord& r) {
    Collider* a = Live(r.ca, r.a);
    Collider* b = Live(r.cb, r.b);
    if (!a || !b) return;
    DeliverSide(kind, r, a, r.cb, r.b, false);
    if (!Live(r.ca, r.a)) return;
    b = Live(r.cb, r.b);
    if (!b) return;
    DeliverSide(kind, r, b, r.ca, r.a, true);
  }

  // Hooks for the collider `self` about `otherRef`; flip: self is the record's b.
  void DeliverSide(HookKind kind, const ContactRecord& r, Collider* self,
                   const Ref<Collider>& otherRef, uint64_t otherSerial, bool flip) {
    GameObject* objects[2] = {self->gameObject(), nullptr};
    if (Rigidbody* rb = self->attachedRigidbody(); rb && rb->gameObject() != objects[0])
      objects[1] = rb->gameObject();
    Ref<GameObject> targets[2] = {objects[0], objects[1]};
    Collision collision;
    if (!r.trigger) {
      collision.relativeVelocity = flip ? -r.relativeVelocity : r.relativeVelocity;
      if (kind != HookKind::Exit) {
        collision.contactCount = r.count;
        for (int i = 0; i < r.count; ++i) {
          collision.contacts[i] = r.points[i];
          if (flip) collision.contacts[i].normal = -collision.contacts[i].normal;
        }
      } else {
        collision.relativeVelocity = Vec3(0);
      }
    }
    for (const Ref<GameObject>& target : targets) {
      GameObject* g = target.Get();
      if (!g || !Receives(g)) continue;
      const size_t first = receivers.size();
      for (const auto& c : g->components()) receivers.emplace_back(c.get());
      const size_t last = receivers.size();
      for (size_t i = first; i < last; ++i) {
        Collider* other = Live(otherRef, otherSerial);
        if (!other) break;
        Component* c = receivers[i].Get();
        if (!c || !c->isActiveAndEnabled() || !Receives(g)) continue;
        if (r.trigger) {
          switch (kind) {
            case HookKind::Enter:
              c->OnTriggerEnter(*other);
              break;
            case HookKind::Stay:
              c->OnTriggerStay(*other);
              break;
            case HookKind::Exit:
              c->OnTriggerExit(*other);
              break;
          }
        } else {
          collision.collider = other;
          collision.rigidbody = other->attachedRigidbody();
          collision.gameObject = other->gameObject();
          switch (kind) {
            case HookKind::Enter:
              c->OnCollisionEnter(collision);
              break;
            case HookKind::Stay:
              c->OnCollisionStay(collision);
              break;
            case HookKind::Exit:
              c->OnCollisionExit(collision);
              break;
          }
        }
      }
      receivers.resize(first);
    }
  }

  void Dispatch() {
    // Hooks may register or remove colliders; they never touch these lists.
    std::vector<ContactRecord> now;
    now.swap(current);
    size_t i = 0, j = 0;
    while (i < previous.size() || j < now.size()) {
      if (j == now.size() || (i < previous.size() && previous[i] < now[j])) {
        Deliver(HookKind::Exit, previous[i++]);
      } else if (i == previous.size() || now[j] < previous[i]) {
        Deliver(HookKind::Enter, now[j++]);
      } else {
        Deliver(HookKind::Stay, now[j]);
        ++i;
        ++j;
      }
    }
    previous.swap(now);
    current.swap(now);
  }

  // ---- queries ----

  struct RayCallback : btCollisionWorld::RayResultCallback {
    const Impl* impl;
    LayerMask mask;
    bool hitTriggers;
    ColliderState* best = nullptr;
    btVector3 normal{0, 0, 0};

    bool Accept(const ColliderState* s) const {
      if (!s || !s->collider) return false;
      if (s->trigger && !hitTriggers) return false;
      return mask.Contains(s->collider->gameObject()->layer());
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      const int group = proxy->m_collisionFilterGroup;
      if (group == 0) return false;
      if ((group & kGroupTrigger) && !hitTriggers) return false;
      const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      if (o->getUserIndex() == kKindCollider)
        return Accept(static_cast<const ColliderState*>(o->getUserPointer()));
      return o->getUserIndex() == kKindBody;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r,
                             bool normalInWorldSpace) override {
      const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
      ColliderState* s = impl->Resolve(r.m_collisionObject, index);
      if (!Accept(s) || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
      m_closestHitFraction = r.m_hitFraction;
      m_collisionObject = r.m_collisionObject;
      best = s;
      normal = normalInWorldSpace
                   ? r.m_hitNormalLocal
                   : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      return r.m_hitFraction;
    }
  };

  bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, LayerMask mask,
               RaycastHit* hit, QueryTriggers triggers) {
    const float len = glm::length(direction);
    if (!(len > 0) || !std::isfinite(len) || !(maxDistance > 0)) return false;
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
      return false;
    Flush();
    const Vec3 dir = direction / len;
    const float distance = std::min(maxDistance, kMaxRayLength);
    RayCallback cb;
    cb.impl = this;
    cb.mask = mask;
    cb.hitTriggers = triggers == QueryTriggers::Hit;
    const btVector3 from = ToBt(origin), to = ToBt(origin + dir * distance);
    world->rayTest(from, to, cb);
    if (!cb.best) return false;
    if (hit) {
      hit->distance = cb.m_closestHitFraction * distance;
      hit->point = origin + dir * hit->distance;
      const float nl = cb.normal.length();
      hit->normal = nl > 0 ? ToVec(cb.normal / nl) : -dir;
      hit->collider = cb.best->collider;
    }
    return true;
  }
};

// ---------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Scene& scene)
    : scene_(&scene), impl_(std::make_unique<Impl>(this, &scene)) {
  // Join whatever is already active in the scene: bodies first, so their
  // colliders land on them directly.
  for (GameObject* root : scene.Roots()) {
    for (Rigidbody* rb : root->GetComponentsInChildren<Rigidbody>())
      if (rb->isActiveAndEnabled()) impl_->AddBody(*rb);
  }
  for (GameObject* root : scene.Roots()) {
    for (Collider* c : root->GetComponentsInChildren<Collider>())
      if (c->isActiveAndEnabled()) impl_->AddCollider(*c);
  }
}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Of(const Scene& scene) { return scene.GetSystem<PhysicsWorld>(); }

void PhysicsWorld::FixedStep(float dt) { impl_->Step(dt); }

void PhysicsWorld::Flush() { impl_->Flush(); }

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                           LayerMask layerMask, RaycastHit* hit, QueryTriggers triggers) {
  return impl_->Raycast(origin, direction, maxDistance, layerMask, hit, triggers);
}

size_t PhysicsWorld::colliderCount() const { return impl_->colliderCount; }
size_t PhysicsWorld::staticColliderCount() const { return impl_->statics.size(); }
size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
size_t PhysicsWorld::contactPairCount() const { return impl_->previous.size(); }
uint64_t PhysicsWorld::stepCount() const { return impl_->steps; }

void PhysicsWorld::AddCollider(Collider& c) { impl_->AddCollider(c); }
void PhysicsWorld::RemoveCollider(Collider& c) { impl_->RemoveCollider(c); }
void PhysicsWorld::ColliderChanged(Collider& c) { impl_->ColliderChanged(c); }
void PhysicsWorld::AddBody(Rigidbody& rb) { impl_->AddBody(rb); }
void PhysicsWorld::RemoveBody(Rigidbody& rb) { impl_->RemoveBody(rb); }
void PhysicsWorld::BodyChanged(Rigidbody& rb, bool rebuild) { impl_->BodyChanged(rb, rebuild); }

// ---- Physics and helpers ----

Rigidbody* RaycastHit::rigidbody() const {
  return collider ? collider->attachedRigidbody() : nullptr;
}

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                      LayerMask layerMask, RaycastHit* hit, QueryTriggers triggers) {
  Scene* scene = Scene::Current();
  PhysicsWorld* world = scene ? PhysicsWorld::Of(*scene) : nullptr;
  return world && world->Raycast(origin, direction, maxDistance, layerMask, hit, triggers);
}

LayerMask LayerMaskFor(const SceneSettings& settings, std::string_view layerName) {
  const int index = settings.LayerIndex(layerName);
  if (index < 0 || index >= 32) return LayerMask{0};
  return LayerMask{1u << index};
}

LayerMask Physics::LayerMaskFor(std::string_view layerName) {
  Scene* scene = Scene::Current();
  return scene ? swathe::LayerMaskFor(scene->settings(), layerName) : LayerMask{0};
}

}  // namespace swathe
