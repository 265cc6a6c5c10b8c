// The Bullet bridge: registration of colliders and bodies, the step, the
// write-back of poses, raycasts. The Bullet world itself is StepWorld's, the
// static colliders' way in and out of Bullet is StaticBatch's, and contact
// bookkeeping and hook delivery are Contacts'.
//
// Cost model: a world holds thousands of static trigger boxes. They sit
// in the broadphase only; per step the work is proportional to the moving
// bodies and the pairs they touch, plus one stamp read per static collider to
// notice moved transforms. Removing many statics at once (a segment going away)
// is batched: one pass over the pair cache for the whole batch.
#include "platform/physics/PhysicsWorld.hpp"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "platform/physics/Contacts.hpp"
#include "platform/physics/PhysicsInternal.hpp"
#include "platform/physics/StaticBatch.hpp"
#include "platform/physics/StepWorld.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

using namespace physics_detail;

namespace {

// Raycast clamps its distance to this. The default distance is infinity, and scaling a direction
// by that would give an end point of infinities, or of NaN on an axis where the direction is zero.
constexpr float kMaxRayLength = 1.0e5f;
// The share of a MovePosition drive that contacts may take and still have the
// body moved on to its target (friction takes well under 1%).
constexpr float kDriveMakeGood = 0.1f;

Vec3 AbsVec(const Vec3& v) { return Vec3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

// Works out the shape's measures in world units, with the object's scale multiplied in, so two
// colliders with equal results can share one Bullet shape. The absolute scale is used, so a
// mirrored object gets the same shape as an unmirrored one. A collider type that is none of the
// three keeps kind 0, and the callers then build no Bullet shape for it.
ShapeDesc DescOf(const Collider& col, const Vec3& scaleIn) {
  const Vec3 scale = AbsVec(scaleIn);
  constexpr float kMin = 1e-4f;
  ShapeDesc sp;
  if (auto* box = dynamic_cast<const BoxCollider*>(&col)) {
    // Bullet takes half extents. A size of (2, 1, 4) under a scale of (1, -2, 0.5) gives (1, 1, 1)
    // and a volume of 8. The floor keeps a flat or zero-sized box from becoming degenerate.
    const Vec3 h = glm::max(AbsVec(box->size()) * scale * 0.5f, Vec3(kMin));
    sp = {1, h.x, h.y, h.z, 8 * h.x * h.y * h.z};
  } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&col)) {
    // A sphere cannot be stretched, so the largest of the three scales sets its radius: radius 0.5
    // under a scale of (1, 3, 2) gives 1.5.
    const float r =
        std::max(std::fabs(sphere->radius()) * std::max({scale.x, scale.y, scale.z}), kMin);
    sp = {2, r, 0, 0, 4.18879f * r * r * r};
  } else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&col)) {
    // The direction is used as an axis index, 0 to 2, which also picks kind 3, 4 or 5. The height
    // scales along that axis and the radius by the larger of the other two.
    const int axis = static_cast<int>(capsule->direction());
    const float along = scale[axis];
    const float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
    const float r = std::max(std::fabs(capsule->radius()) * across, kMin);
    // The collider's height includes both caps, while Bullet wants the straight part between them.
    // Height 2 and radius 0.5 leave a cylinder of 1. A height below twice the radius leaves 0,
    // which makes the capsule a sphere.
    const float cylinder = std::max(std::fabs(capsule->height()) * along - 2 * r, 0.0f);
    sp = {3 + axis, r, cylinder, 0, 3.14159265f * r * r * cylinder + 4.18879f * r * r * r};
  }
  return sp;
}

}  // namespace

std::unique_ptr<btCollisionShape> physics_detail::BuildShape(const ShapeDesc& sp) {
  switch (sp.kind) {
    case 1: {
      auto shape = std::make_unique<btBoxShape>(btVector3(sp.a, sp.b, sp.c));
      // Bullet's usual margin of 0.04 would be too much for thin boxes, so it is held to a fifth
      // of the smallest half extent: a half extent of 0.05 gets 0.01. setMargin keeps the outer
      // size of the box unchanged.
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

namespace {

std::unique_ptr<btCollisionShape> MakeShape(const Collider& c, const Vec3& scale, float* volume) {
  // Builds a shape for one collider on a body, not shared with others, because the compound
  // rebuild stores that collider's state in the shape's user pointer. The volume is written even
  // when the shape comes back null, and is then 0.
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
  // The centre is scaled first and rotated after, since it is given in the object's own frame. The
  // signed scale is used here, so the centre of a mirrored object lands on the mirrored side.
  pose.p += pose.q * (c.center() * scale);
  return pose;
}

bool NearlyEqual(const Pose& a, const Pose& b) {
  // Tolerances wide enough to swallow rounding, so that a child carried along by its body does not
  // set off a compound rebuild each step.
  constexpr float kEps = 1e-5f;
  const Vec3 d = a.p - b.p;
  if (std::fabs(d.x) > kEps || std::fabs(d.y) > kEps || std::fabs(d.z) > kEps) return false;
  // q and -q are the same rotation, hence the absolute value of the dot product.
  return std::fabs(glm::dot(a.q, b.q)) > 1 - 1e-7f;
}

// Counts the ancestors: 0 for a root. Step sorts by this so that parents are written back before
// their children.
int Depth(const GameObject* g) {
  int d = 0;
  for (const GameObject* p = g->parent(); p; p = p->parent()) ++d;
  return d;
}

}  // namespace

struct PhysicsWorld::Impl : StaticBatch::Waker {
  PhysicsWorld* owner;
  Scene* scene;
  btDefaultCollisionConfiguration config;
  StepDispatcher dispatcher{&config};
  SplitBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  PairFilter filter;
  // StepWorld holds the address of this list. Attach adds a body's trigger object and Detach takes
  // it out before freeing it, so no entry may outlive its object.
  std::vector<btCollisionObject*> followers;  // trigger objects that ride on bodies
  std::unique_ptr<StepWorld> world =
      std::make_unique<StepWorld>(&dispatcher, &broadphase, &solver, &config, &followers);
  Vec3 gravity{0, -9.81f, 0};

  // Colliders and bodies draw from this one counter, so no two share a serial. Zero is never
  // handed out, which leaves it free as the mark of a static object in the second user index.
  uint64_t nextSerial = 1;
  uint64_t steps = 0;
  // Kept dense by swapping with the last entry on removal, so the order means nothing and each
  // state carries its own index.
  std::vector<ColliderState*> statics;
  std::vector<BodyState*> bodies;  // registration order
  // Colliders whose body was taken away, flagged pendingResolve. They are in neither the static
  // list nor a body's list until Flush places them.
  std::vector<ColliderState*> unresolved;
  StaticBatch batch{broadphase, dispatcher, *world};
  // Collider states are kept for the next segment too.
  std::vector<std::unique_ptr<ColliderState>> spareStates;

  // Hands out a raw pointer that the caller owns. A reused state is reset to its defaults first,
  // so no serial, body pointer or flag of its former collider survives.
  ColliderState* NewColliderState() {
    if (spareStates.empty()) return new ColliderState;
    ColliderState* s = spareStates.back().release();
    spareStates.pop_back();
    *s = ColliderState{};
    return s;
  }

  void FreeColliderState(ColliderState* s) {
    // A state goes back to the spares only when it no longer owns an object or a shape; otherwise
    // deleting it is what releases them. The cap bounds the memory kept.
    if (spareStates.size() < StaticBatch::kMaxSpares && !s->object && !s->shape) {
      spareStates.emplace_back(s);
    } else {
      delete s;
    }
  }
  bool anyDirtyBody = false;

  Contacts contacts;
  size_t colliderCount = 0;

  Impl(PhysicsWorld* o, Scene* s) : owner(o), scene(s) {
    batch.SetWaker(this);
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    gravity = scene->settings().gravity;
    world->setGravity(ToBt(gravity));
    const SceneSettings& settings = scene->settings();
    for (const LayerCollisionRule& rule : settings.ignoreLayerCollisions) {
      const int l = settings.LayerIndex(rule.layer);
      for (const std::string& name : rule.ignores) {
        const int m = settings.LayerIndex(name);
        if (l < 0 || m < 0 || l >= 32 || m >= 32) continue;
        filter.ignores[l] |= 1u << m;
        filter.ignores[m] |= 1u << l;
        filter.anyIgnores = true;
      }
    }
  }

  ~Impl() {
    batch.DropWaiting();
    for (WaitingCollider& w : waitingStore)
      if (w.collider) w.collider->waiting_.state = nullptr;
    // Constraints first: they point at the bodies.
    for (JointState* js : joints) {
      if (js->constraint) world->removeConstraint(js->constraint.get());
      js->joint->state_ = nullptr;
      delete js;
    }
    joints.clear();
    // Untie every component first so none reaches back into a dead world.
    for (WheelCollider* w : wheels) w->link_.state = nullptr;
    for (BodyState* b : bodies) {
      b->rb->link_.state = nullptr;
      if (b->inBulletWorld) world->removeRigidBody(b->body.get());
      for (ColliderState* s : b->colliders) DeleteCollider(s);
      delete b;
    }
    for (ColliderState* s : statics) DeleteCollider(s);
    for (ColliderState* s : unresolved) DeleteCollider(s);
    batch.FlushDoomed();
  }

  // For the destructor alone: it skips the list upkeep that Unplace does. An object queued in the
  // batch but not yet added has no broadphase handle, and must not be removed from a world it
  // never entered.
  void DeleteCollider(ColliderState* s) {
    s->collider->link_.state = nullptr;
    if (s->object && s->object->getBroadphaseHandle())
      world->removeCollisionObject(s->object.get());
    s->object.reset();
    delete s;
  }

  // ---- registration ----

  // The nearest registered body at or above `g` (the first registered, if an
  // object holds more than one). A race has a hundred bodies (wrecks, limbs)
  // and a segment 1,500 colliders to place: a look-up per ancestor, not a
  // walk over the bodies.
  BodyState* FindBody(const GameObject* g) const {
    if (bodies.empty()) return nullptr;
    for (; g; g = g->parent()) {
      if (bodyObjects.find(g) == bodyObjects.end()) continue;
      for (BodyState* b : bodies)
        if (b->rb->gameObject() == g) return b;
    }
    return nullptr;
  }
  // How many registered bodies each object holds.
  std::unordered_map<const GameObject*, uint32_t> bodyObjects;

  void AddCollider(Collider& c) {
    if (c.link_.state || c.waiting_.state) return;
    const uint64_t serial = nextSerial++;
    ++colliderCount;
    BodyState* body = FindBody(c.gameObject());
    if (!body && c.isTrigger() && KnownShape(c)) {
      // A static trigger: it waits outside Bullet with no state or object
      // made yet, only what needs the object at hand worked out.
      WaitingCollider* w = NewWaiting();
      w->collider = &c;
      w->world = owner;
      w->serial = serial;
      w->scale = c.transform().lossyScale();
      const ShapeDesc desc = DescOf(c, w->scale);
      w->volume = desc.volume;
      w->stamp = CleanStamp(c.transform());
      // From now on the scene says when this object may have moved.
      c.transform().SetWatched(true);
      w->shape = batch.AcquireShape(desc);
      w->pose = ColliderFrame(c, w->scale);
      w->shape->getAabb(w->pose.ToBt(), w->lo, w->hi);
      w->group = kGroupTrigger | GroupLayer(c.gameObject()->layer());
      c.waiting_.state = w;
      ++waitingLive;
      batch.AddLater(w);
      return;
    }
    ColliderState* s = NewState(c, serial);
    if (body) {
      Attach(s, body);
    } else {
      MakeStatic(s);
    }
  }

  ColliderState* NewState(Collider& c, uint64_t serial) {
    ColliderState* s = NewColliderState();
    s->collider = &c;
    s->world = owner;
    s->transform = &c.transform();
    s->serial = serial;
    c.link_.state = s;
    return s;
  }

  static bool KnownShape(const Collider& c) {
    return dynamic_cast<const BoxCollider*>(&c) || dynamic_cast<const SphereCollider*>(&c) ||
           dynamic_cast<const CapsuleCollider*>(&c);
  }

  // ---- static triggers waiting without state (see WaitingCollider) ----

  std::deque<WaitingCollider> waitingStore;
  std::vector<WaitingCollider*> spareWaiting;
  size_t waitingLive = 0;  // of them, still standing for a collider

  WaitingCollider* NewWaiting() {
    if (spareWaiting.empty()) return &waitingStore.emplace_back();
    WaitingCollider* w = spareWaiting.back();
    spareWaiting.pop_back();
    return w;
  }

  btCollisionObject* Wake(WaitingCollider& w) override {
    Collider& c = *w.collider;
    c.waiting_.state = nullptr;
    --waitingLive;
    ColliderState* s = NewState(c, w.serial);
    s->body = nullptr;
    s->trigger = true;
    s->scale = w.scale;
    s->volume = w.volume;
    s->stamp = w.stamp;
    s->staticIndex = statics.size();
    statics.push_back(s);
    s->object = batch.NewObject();
    btCollisionObject* o = s->object.get();
    o->setCollisionShape(w.shape);
    o->setWorldTransform(w.pose.ToBt());
    o->setInterpolationWorldTransform(o->getWorldTransform());
    o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                         btCollisionObject::CF_NO_CONTACT_RESPONSE);
    o->setUserPointer(s);
    o->setUserIndex(kKindCollider);
    o->setUserIndex2(0);
    o->forceActivationState(ISLAND_SLEEPING);
    o->setUserIndex3(w.group);
    w.shape = nullptr;  // the object holds it now
    Drop(w);
    return o;
  }

  void Drop(WaitingCollider& w) override {
    if (w.shape) batch.ReleaseShape(w.shape);
    w = WaitingCollider{};
    spareWaiting.push_back(&w);
  }

  // A waiting trigger leaves its place in the batch, keeping its serial: it
  // gets its collider state now, placed nowhere yet.
  ColliderState* StopWaiting(Collider& c) {
    WaitingCollider* w = c.waiting_.state;
    c.waiting_.state = nullptr;
    w->collider = nullptr;
    --waitingLive;
    batch.LeftWaiting();
    return NewState(c, w->serial);
  }

  // Puts a registered collider where it belongs: on its body or static.
  void Place(ColliderState* s) {
    s->pendingResolve = false;
    // Which home a collider gets depends on the hierarchy at this moment, so it must have been
    // unplaced before, or it would sit in two lists at once.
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
    // Recorded so that PollStatics can tell a real move from a report that changed nothing.
    s->stamp = CleanStamp(*s->transform);
    s->staticIndex = statics.size();
    statics.push_back(s);
    // From now on the scene says when this object may have moved.
    c.transform().SetWatched(true);
    // An unknown collider type stays registered and in the static list, so removal works as usual,
    // but it never reaches Bullet.
    if (desc.kind == 0) return;
    s->object = batch.NewObject();
    btCollisionObject* o = s->object.get();
    // The shape belongs to the batch, keyed by its measures; the state's own shape pointer stays
    // null for a static.
    o->setCollisionShape(batch.AcquireShape(desc));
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
    // The batch is handed just the object, so its broadphase group travels in the third user
    // index. A trigger (4) on layer 5 (5 << 8 = 1280) stores 1284.
    o->setUserIndex3((s->trigger ? kGroupTrigger : kGroupSolid) |
                     GroupLayer(c.gameObject()->layer()));
    batch.Add(o);
  }

  void RemoveStatic(ColliderState* s) {
    // The last entry fills the gap, which avoids shifting thousands. Removing A from A, B, C
    // leaves C, B with C's index set to 0. If the state is itself the last, it is written onto
    // itself and popped.
    ColliderState* last = statics.back();
    statics[s->staticIndex] = last;
    last->staticIndex = s->staticIndex;
    statics.pop_back();
    if (s->object) batch.Remove(std::move(s->object));
  }

  void Attach(ColliderState* s, BodyState* b) {
    Collider& c = *s->collider;
    s->body = b;
    b->colliders.push_back(s);
    s->scale = c.transform().lossyScale();
    s->shape = MakeShape(c, s->scale, &s->volume);
    s->trigger = c.isTrigger();
    s->stamp = CleanStamp(*s->transform);
    // Expressed relative to the body's object without its scale, because Bullet poses are rigid;
    // the scale already went into the shape and the centre.
    s->offset = WorldPose(*b->transform).Inverse() * ColliderFrame(c, s->scale);
    if (!s->shape) return;
    // Solids become children of the compound at the next rebuild. A trigger cannot, as contact
    // response is switched off per object and not per child, so it gets an object that follows the
    // body.
    if (s->trigger) {
      s->object = std::make_unique<btCollisionObject>();
      btCollisionObject* o = s->object.get();
      o->setCollisionShape(s->shape.get());
      o->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                           btCollisionObject::CF_NO_CONTACT_RESPONSE);
      o->setUserPointer(s);
      o->setUserIndex(kKindCollider);
      // The same number AddBody puts on the body's own object, which ties this trigger to the body
      // it rides on.
      o->setUserIndex2(static_cast<int>(b->serial));
      o->forceActivationState(DISABLE_DEACTIVATION);
      o->setWorldTransform((WorldPose(*b->transform) * s->offset).ToBt());
      // The mask lets through all groups, since Bullet leaves the decision to the overlap filter
      // callback once one is installed.
      world->addCollisionObject(
          o, kGroupMoving | kGroupTrigger | GroupLayer(c.gameObject()->layer()), -1);
      followers.push_back(o);
    } else {
      MarkDirty(b);
    }
  }

  void Detach(ColliderState* s) {
    // The order matters for a trigger: out of the followers list, then out of Bullet, then freed,
    // and its shape last because the object points at it.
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
    // Tested first because a waiting collider has no body and an outdated static index; taken for
    // a static, it would push some other collider out of the list.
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
    if (WaitingCollider* w = c.waiting_.state) {
      // Never in Bullet, so nothing (no wheel, no pair) can have met it.
      c.waiting_.state = nullptr;
      w->collider = nullptr;
      --waitingLive;
      batch.LeftWaiting();
      --colliderCount;
      return;
    }
    ColliderState* s = c.link_.state;
    if (!s) return;
    for (WheelCollider* w : wheels)
      if (w->hit_.collider == &c) w->hit_.collider = nullptr;
    Unplace(s);
    c.link_.state = nullptr;
    --colliderCount;
    FreeColliderState(s);
  }

  void ColliderChanged(Collider& c) {
    if (c.waiting_.state) {
      Place(StopWaiting(c));
      return;
    }
    ColliderState* s = c.link_.state;
    if (!s || s->pendingResolve) return;
    Unplace(s);
    Place(s);
  }

  void MarkDirty(BodyState* b) {
    // Both flags are needed: the body's own says what to rebuild, and the shared one lets Flush
    // skip the walk over the bodies.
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
    ++bodyObjects[rb.gameObject()];
    MarkDirty(b);
    // Colliders already registered below this body now move with it.
    for (Collider* c : rb.gameObject()->GetComponentsInChildren<Collider>()) {
      if (c->waiting_.state) {
        Place(StopWaiting(*c));  // on this body now
        continue;
      }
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
    for (JointState* js : joints) {
      if (js->a == b || js->b == b) {
        DropConstraint(js);
        js->dirty = true;
        anyDirtyJoint = true;
      }
    }
    while (!b->colliders.empty()) {
      ColliderState* s = b->colliders.back();
      Detach(s);
      s->pendingResolve = true;
      unresolved.push_back(s);
    }
    if (b->inBulletWorld) world->removeRigidBody(b->body.get());
    bodies.erase(std::find(bodies.begin(), bodies.end(), b));
    if (auto it = bodyObjects.find(rb.gameObject()); it != bodyObjects.end() && --it->second == 0)
      bodyObjects.erase(it);
    delete b;
  }

  // ---- flush: deferred work that must be done before a step or a query ----

  // Whether any moving object (a body in the world, a trigger riding on one)
  // is where it is now, after any teleport of this step, within this box.
  bool AnyMovingWithin(const btVector3& lo, const btVector3& hi) const {
    auto overlaps = [&](const btCollisionObject* o) {
      btVector3 a, b;
      o->getCollisionShape()->getAabb(o->getWorldTransform(), a, b);
      return a.x() <= hi.x() && b.x() >= lo.x() && a.y() <= hi.y() && b.y() >= lo.y() &&
             a.z() <= hi.z() && b.z() >= lo.z();
    };
    for (const BodyState* b : bodies)
      if (b->inBulletWorld && overlaps(b->body.get())) return true;
    for (const btCollisionObject* o : followers)
      if (overlaps(o)) return true;
    return false;
  }

  void Flush(StaticBatch::Triggers triggers = StaticBatch::Triggers::kAll) {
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
    batch.FlushAdds(triggers, [this](const btVector3& lo, const btVector3& hi) {
      return AnyMovingWithin(lo, hi);
    });
    batch.FlushDoomed();
    if (anyDirtyJoint) BindJoints();
  }

  // ---- joints ----

  std::vector<JointState*> joints;  // registration order
  bool anyDirtyJoint = false;

  void AddJoint(Joint& j) {
    if (j.state_) return;
    auto* js = new JointState;
    js->joint = &j;
    js->world = owner;
    j.state_ = js;
    joints.push_back(js);
    // Binding waits for the flush, because either body may not be registered or built yet.
    anyDirtyJoint = true;
  }

  void DropConstraint(JointState* js) {
    // Taken out of the world before it is freed, since the world keeps a plain pointer to it.
    if (js->constraint) world->removeConstraint(js->constraint.get());
    js->constraint.reset();
    js->a = js->b = nullptr;
  }

  void RemoveJoint(Joint& j) {
    JointState* js = j.state_;
    if (!js) return;
    DropConstraint(js);
    joints.erase(std::find(joints.begin(), joints.end(), js));
    j.state_ = nullptr;
    delete js;
  }

  void BindJoints() {
    anyDirtyJoint = false;
    for (JointState* js : joints) {
      if (!js->dirty) continue;
      // Cleared even if Bind then finds a body lacking. Nothing is lost, because RebuildBody marks
      // every joint without a constraint dirty again.
      js->dirty = false;
      Bind(js);
    }
  }

  // The rotation that takes `from` onto `to` (both unit length).
  static Quat FromTo(const Vec3& from, const Vec3& to) {
    const float d = glm::dot(from, to);
    // For opposite vectors the formula below shrinks to a zero quaternion, so a half turn about
    // some perpendicular axis is used. Crossing with x fails when the vector lies along x, and y
    // then serves.
    if (d < -0.999999f) {
      Vec3 ax = glm::cross(Vec3(1, 0, 0), from);
      if (glm::dot(ax, ax) < 1e-6f) ax = glm::cross(Vec3(0, 1, 0), from);
      return glm::angleAxis(3.14159265f, glm::normalize(ax));
    }
    const Vec3 c = glm::cross(from, to);
    // The unnormalised form of the half-angle quaternion. From x to y the dot is 0 and the cross
    // (0, 0, 1), giving (1, 0, 0, 1), which normalises to a quarter turn about z.
    return glm::normalize(Quat(1 + d, c.x, c.y, c.z));
  }

  void Bind(JointState* js) {
    Joint& j = *js->joint;
    Rigidbody* own = j.gameObject()->GetComponent<Rigidbody>();
    Rigidbody* other = j.connectedBody.Get();
    BodyState* a = own ? own->link_.state : nullptr;
    BodyState* b = other ? other->link_.state : nullptr;
    // Waits (quietly) for both bodies; a rebuild of either tries again.
    if (!a || !b || a == b || !a->inBulletWorld || !b->inBulletWorld) return;
    if (a->kinematic && b->kinematic) return;
    const Transform& t = j.transform();
    const Vec3 pivot = t.position() + t.rotation() * (j.anchor * t.lossyScale());
    const float len = glm::length(j.axis);
    const Vec3 axis = t.rotation() * (len > 0 ? j.axis / len : Vec3(1, 0, 0));
    // Cone-twist joints twist about their frames' x, hinges turn about z.
    auto* hinge = dynamic_cast<HingeJoint*>(&j);
    const Vec3 along = hinge ? Vec3(0, 0, 1) : Vec3(1, 0, 0);
    const btTransform frame(ToBt(FromTo(along, axis)), ToBt(pivot));
    // One world frame is expressed in both bodies' centre-of-mass frames. The two therefore
    // coincide at this moment, which makes the present pose the zero from which the limits count.
    const btTransform frameA = a->body->getWorldTransform().inverse() * frame;
    const btTransform frameB = b->body->getWorldTransform().inverse() * frame;
    if (hinge) {
      auto c = std::make_unique<btHingeConstraint>(*a->body, *b->body, frameA, frameB);
      c->setLimit(glm::radians(hinge->lowerLimit), glm::radians(hinge->upperLimit));
      js->constraint = std::move(c);
    } else {
      const auto* cj = dynamic_cast<CharacterJoint*>(&j);
      auto c = std::make_unique<btConeTwistConstraint>(*a->body, *b->body, frameA, frameB);
      const float swing = glm::radians(cj ? cj->swingLimit : 45.0f);
      // Both swing limits are equal, which gives a round cone. The fallback values serve a joint
      // that is neither a hinge nor a character joint.
      c->setLimit(swing, swing, glm::radians(cj ? cj->twistLimit : 20.0f));
      js->constraint = std::move(c);
    }
    // Set only once a constraint exists; RemoveBody and RebuildBody find the joints to drop by
    // these two pointers.
    js->a = a;
    js->b = b;
    // The two bodies of a joint never collide with each other.
    world->addConstraint(js->constraint.get(), true);
  }

  void RebuildBody(BodyState* b) {
    b->dirty = false;
    Rigidbody& rb = *b->rb;
    btRigidBody* body = b->body.get();
    // The old centre and the velocities are kept before anything changes, because the velocity has
    // to be carried over to the new centre further down.
    const Vec3 oldCom = b->comPose;
    const btVector3 v = body->getLinearVelocity(), w = body->getAngularVelocity();
    // Shape, mass and group may all change, and Bullet sorts these out when a body is added, so
    // the body leaves the world and joins it again.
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
        // Two solids of volume 1 at x = 0 and volume 3 at x = 4 give a centre at x = 3. Triggers
        // carry no weight, and without any solid the centre stays at the object's origin.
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
      // Bullet takes a body's origin as its centre of mass, so each child is shifted back by the
      // centre to stay where the object has it.
      Pose child = s->offset;
      child.p -= com;
      // ResolveCollider reads this to get from a hit child shape back to its collider.
      s->shape->setUserPointer(s);
      compound->addChildShape(child.ToBt(), s->shape.get());
      b->empty = false;
    }
    if (b->empty) compound->addChildShape(btTransform::getIdentity(), b->placeholder.get());
    // The body is pointed at the new compound before the assignment below frees the old one.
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
      // Bullet treats a mass of zero as immovable, so a dynamic body never gets less than this.
      // BodyChanged applies the same floor when it compares, or a zero mass would look changed on
      // every call.
      const float mass = std::max(rb.mass_, 1e-7f);
      b->builtMass = mass;
      btVector3 inertia(0, 0, 0);
      if (b->empty) {
        // The tiny placeholder sphere would give almost no inertia and so wild spinning. A tenth
        // of the mass is used about each axis: 0.2 for a mass of 2.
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
      // A point off the old centre also moves with the spin. Turning at 2 about z with the centre
      // shifted by 1 along x adds 2 along y.
      body->setLinearVelocity(v + w.cross(shift));
      body->setAngularVelocity(w);
    }
    int group = kGroupMoving | kGroupSolid | GroupLayer(rb.gameObject()->layer());
    if (!b->kinematic) group |= kGroupDynamic;
    // With no group and no mask the placeholder touches nothing, and rays pass it by because they
    // skip group 0.
    if (b->empty) group = 0;
    world->addRigidBody(body, group, b->empty ? 0 : -1);
    body->forceActivationState(DISABLE_DEACTIVATION);
    b->inBulletWorld = true;
    ApplyGravity(b);
    // The Bullet body now matches the transform, so the next PreStep must not take this pose for a
    // teleport.
    b->stamp = CleanStamp(*b->transform);
    UpdateFollowers(b, objPose);
    // Its joints take hold afresh on the rebuilt body, and joints still
    // waiting for a body try again.
    for (JointState* js : joints) {
      if (js->a == b || js->b == b || !js->constraint) {
        DropConstraint(js);
        js->dirty = true;
        anyDirtyJoint = true;
      }
    }
  }

  void ApplyFactors(BodyState* b) {
    const Rigidbody& rb = *b->rb;
    // The first three freeze flags lock movement along x, y and z, the last three turning about
    // them; a factor of 0 locks an axis.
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
    // Only a centre that was set by hand can differ here. An automatic one depends on the
    // colliders, and those mark the body dirty themselves.
    const bool comChanged = rb.comSet_ ? rb.com_ * scale != b->comPose : false;
    if (rb.isKinematic_ != b->kinematic || comChanged || b->dirty ||
        (!b->kinematic && std::max(rb.mass_, 1e-7f) != b->builtMass)) {
      // The rebuild is put off to the next flush, so several setters called in a row cost one
      // rebuild.
      MarkDirty(b);
      return;
    }
    ApplyFactors(b);
    ApplyGravity(b);
  }

  // ---- wheels ----

  std::vector<WheelCollider*> wheels;  // registration order

  void AddWheel(WheelCollider& w) {
    if (w.link_.state) return;
    w.link_.state = owner;
    wheels.push_back(&w);
  }

  void RemoveWheel(WheelCollider& w) {
    if (!w.link_.state) return;
    w.link_.state = nullptr;
    wheels.erase(std::find(wheels.begin(), wheels.end(), &w));
  }

  // Every wheel casts against the poses the step starts from and pushes its
  // body before Bullet integrates.
  void StepWheels(float dt) {
    if (wheels.empty()) return;
    wheelBodies.clear();
    for (WheelCollider* w : wheels) {
      // Looked up afresh each step, so a wheel moved under another parent pushes the right body.
      // Kinematic and empty bodies cannot be driven and count as none.
      BodyState* b = FindBody(w->gameObject());
      if (b && (b->kinematic || b->empty || !b->inBulletWorld)) b = nullptr;
      wheelBodies.push_back(b);
    }
    for (size_t i = 0; i < wheels.size(); ++i) {
      if (!wheelBodies[i]) {
        WheelStepper::Lift(*wheels[i], dt);
      } else if (!WheelStepper::Cast(*wheels[i], *wheelBodies[i], *world, dt)) {
        // From here on a non-null entry means that the wheel stands on the ground; the passes
        // below and the count rely on it.
        wheelBodies[i] = nullptr;
      }
    }
    for (size_t i = 0; i < wheels.size(); ++i) {
      BodyState* b = wheelBodies[i];
      if (!b) continue;
      // Counts the entries naming the same body: with four wheels of which one is in the air, each
      // of the other three is told 3.
      const auto onGround = std::count(wheelBodies.begin(), wheelBodies.end(), b);
      WheelStepper::Grip(*wheels[i], *b, dt, static_cast<int>(onGround));
    }
    // Pushing waits until all wheels have worked out their forces, so no wheel sees the body
    // already changed by another's push.
    for (size_t i = 0; i < wheels.size(); ++i)
      if (wheelBodies[i]) WheelStepper::Push(*wheels[i], *wheelBodies[i]);
  }
  std::vector<BodyState*> wheelBodies;

  // ---- the step ----

  bool IsStatic(const ColliderState* s) const {
    // A waiting collider has no body either and may keep an old index, so the list entry itself
    // must point back at the state.
    return !s->body && s->staticIndex < statics.size() && statics[s->staticIndex] == s;
  }

  void PollStatics() {
    // Only objects the scene reports as possibly moved: the thousands of triggers
    // standing still cost nothing per step.
    std::vector<Collider*> moved;
    for (const Ref<GameObject>& ref : scene->TakeWatchedChanges()) {
      GameObject* g = ref.Get();
      if (!g) continue;
      for (const auto& comp : g->components()) {
        auto* c = dynamic_cast<Collider*>(comp.get());
        if (!c) continue;
        if (const ColliderState* s = c->link_.state) {
          if (!IsStatic(s) || s->transform->changeStamp() == s->stamp) continue;
        } else if (const WaitingCollider* w = c->waiting_.state) {
          if (c->transform().changeStamp() == w->stamp) continue;
        } else {
          continue;
        }
        if (std::find(moved.begin(), moved.end(), c) == moved.end()) moved.push_back(c);
      }
    }
    for (Collider* mc : moved) {
      Collider& c = *mc;
      if (WaitingCollider* w = c.waiting_.state) {
        if (FindBody(c.gameObject()) != nullptr || c.transform().lossyScale() != w->scale) {
          Place(StopWaiting(c));
          continue;
        }
        w->stamp = CleanStamp(c.transform());
        w->pose = ColliderFrame(c, w->scale);
        w->shape->getAabb(w->pose.ToBt(), w->lo, w->hi);
        batch.Moved(w);
        continue;
      }
      ColliderState* s = c.link_.state;
      if (FindBody(c.gameObject()) != nullptr || c.transform().lossyScale() != s->scale) {
        Unplace(s);
        Place(s);
        continue;
      }
      s->stamp = CleanStamp(*s->transform);
      if (!s->object) continue;
      s->object->setWorldTransform(ColliderFrame(c, s->scale).ToBt());
      if (s->object->getBroadphaseHandle()) {
        world->updateSingleAabb(s->object.get());
      } else {
        batch.Moved(s->object.get());
      }
    }
  }

  // Colliders on a body whose own transform moved relative to the body.
  void RefreshOffsets(BodyState* b, bool all) {
    bool compoundChanged = false;
    std::vector<ColliderState*> rescaled;
    for (ColliderState* s : b->colliders) {
      // An offset depends on the body's pose as well as the collider's. When the body was moved
      // from outside, the collider's stamp alone cannot tell, so all are worked out again.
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
      // Only solids need a new compound; a trigger's own object gets the new offset from
      // UpdateFollowers.
      if (!s->object && s->shape) compoundChanged = true;
    }
    if (compoundChanged) MarkDirty(b);
    // Done after the loop because Unplace erases from the very list being walked.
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
    // PostStep records the stamp after its own write, so a different one means that something else
    // has moved the object since.
    const bool teleported = stamp != b->stamp;
    b->stamp = stamp;
    RefreshOffsets(b, teleported);
    if (b->dirty) RebuildBody(b);
    const Pose com{b->comPose, Quat(1, 0, 0, 0)};
    b->placed = false;
    b->driven = false;
    if (b->kinematic) {
      // A kinematic body is put on its target outright. The interpolation transform is left
      // behind, since Bullet derives a kinematic body's velocity from the difference between the
      // two.
      if (b->hasDrive) pose.p = b->driveTarget;
      if (b->hasTurn) pose.q = b->turnTarget;
      b->placed = b->hasDrive || b->hasTurn;
      if (teleported || b->placed) body->setWorldTransform((pose * com).ToBt());
    } else {
      if (b->hasTurn) pose.q = b->turnTarget;
      if (teleported || b->hasTurn) {
        const btTransform bt = (pose * com).ToBt();
        body->setWorldTransform(bt);
        // Both transforms are set for a dynamic body, so the jump is not mistaken for motion.
        body->setInterpolationWorldTransform(bt);
      }
      const Rigidbody& rb = *b->rb;
      const btVector3 lin = body->getLinearFactor(), ang = body->getAngularFactor();
      btVector3 v = body->getLinearVelocity(), w = body->getAngularVelocity();
      // Drag 2 at a step of 0.02 keeps 0.96 of the speed. The floor at 0 stops a large drag from
      // reversing it: drag 100 would give -1.
      v *= std::max(0.0f, 1 - rb.drag_ * dt);
      w *= std::max(0.0f, 1 - rb.angularDrag_ * dt);
      // An impulse is divided by the mass, an angular impulse goes through the inertia, an
      // acceleration is multiplied by the step, and a velocity change is added as it is.
      v += ToBt(b->impulse) * body->getInvMass();
      w += body->getInvInertiaTensorWorld() * ToBt(b->angularImpulse) + ToBt(b->angularDv) +
           ToBt(b->angularAccel) * dt;
      body->applyCentralForce(ToBt(b->force));
      body->applyTorque(ToBt(b->torque));
      v *= lin;
      w *= ang;
      btVector3 u(0, 0, 0);
      if (b->hasDrive) {
        // The speed that covers the distance in exactly one step: 0.1 units in 0.02 seconds is 5
        // per second. It is added on top of the body's own velocity and taken off again in
        // PostStep. Frozen axes get none.
        u = ToBt((b->driveTarget - pose.p) / dt) * lin;
        b->stepDt = dt;
        b->driven = true;
        b->driveVelocity = ToVec(u);
      }
      body->setLinearVelocity(v + u);
      body->setAngularVelocity(w);
      b->preVelocity = ToVec(v + u);
    }
    // PostStep writes prePose back for placed kinematic bodies, and compares readPose with the
    // transform to notice a move made by a parent in between.
    b->prePose = pose;
    b->readPose = WorldPose(t);
    // Requests last for one step; whatever is asked for after this point counts for the next.
    b->force = b->impulse = b->torque = b->angularAccel = b->angularImpulse = b->angularDv =
        Vec3(0);
    b->hasDrive = b->hasTurn = false;
    UpdateFollowers(b, pose);
  }

  // A parent's inverse pose, kept while the parent stands still: the bodies
  // below one parent (a figure's limbs) are placed against the same one.
  struct ParentInverse {
    const Transform* parent;
    uint64_t stamp;
    Mat4 inverse;
    Quat inverseRotation;
  };
  std::vector<ParentInverse> parentInverses;

  // As t.SetPositionAndRotation(p, q), with the parent's inverse worked out
  // once for all its children.
  void PlaceAt(Transform& t, const Vec3& p, const Quat& q) {
    const Transform* par = t.parent();
    if (!par) {
      t.SetLocalPose(p, q);
      return;
    }
    const Mat4& world = par->localToWorld();  // clean from here: its stamp is current
    const ParentInverse* found = nullptr;
    for (const ParentInverse& pi : parentInverses)
      if (pi.parent == par && pi.stamp == par->changeStamp()) found = &pi;
    if (!found) {
      parentInverses.erase(
          std::remove_if(parentInverses.begin(), parentInverses.end(),
                         [par](const ParentInverse& pi) { return pi.parent == par; }),
          parentInverses.end());
      parentInverses.push_back(
          {par, par->changeStamp(), glm::inverse(world), glm::inverse(par->rotation())});
      found = &parentInverses.back();
    }
    t.SetLocalPose(Vec3(found->inverse * Vec4(p, 1.0f)), found->inverseRotation * q);
  }

  void PostStep(const std::vector<BodyState*>& order) {
    parentInverses.clear();
    for (BodyState* b : order) {
      btRigidBody* body = b->body.get();
      Transform& t = const_cast<Transform&>(*b->transform);
      if (b->kinematic) {
        b->preVelocity = ToVec(body->getLinearVelocity());
        if (b->placed) PlaceAt(t, b->prePose.p, b->prePose.q);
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
      if (!(sim == now)) PlaceAt(t, sim.p, glm::normalize(sim.q));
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

  struct DepthOf {
    int depth;
    BodyState* body;
  };
  std::vector<DepthOf> stepOrder;      // scratch of Step
  std::vector<BodyState*> stepBodies;  // scratch of Step: the bodies, parents first

  void Step(float dt) {
    if (!(dt > 0)) return;
    const Vec3 g = scene->settings().gravity;
    if (g != gravity) {
      gravity = g;
      world->setGravity(ToBt(g));
      for (BodyState* b : bodies) ApplyGravity(b);
    }
    // A chunk of waiting static triggers joins each step; after the bodies
    // are placed, whatever came near joins too.
    Flush(StaticBatch::Triggers::kDrain);
    PollStatics();
    for (BodyState* b : bodies) PreStep(b, dt);
    Flush(StaticBatch::Triggers::kCheck);
    StepWheels(dt);
    world->stepSimulation(dt, 0, dt);
    // Parents before their children, in registration order at each depth.
    stepOrder.clear();
    for (BodyState* b : bodies) stepOrder.push_back({Depth(b->rb->gameObject()), b});
    std::stable_sort(stepOrder.begin(), stepOrder.end(),
                     [](const DepthOf& x, const DepthOf& y) { return x.depth < y.depth; });
    stepBodies.clear();
    for (const DepthOf& d : stepOrder) stepBodies.push_back(d.body);
    PostStep(stepBodies);
    ++steps;
    contacts.Collect(dispatcher);
    contacts.Dispatch();
  }

  // ---- queries ----

  struct RayCallback : btCollisionWorld::RayResultCallback {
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
      if (o->getUserIndex() != kKindBody) return false;
      // A body whose solids all lie outside the query is never cast against:
      // every part it could report would be turned down below (a wreck's
      // limbs to a ray looking for cars, a car to a ground ray).
      const auto* b = static_cast<const BodyState*>(o->getUserPointer());
      for (const ColliderState* s : b->colliders)
        if (s->shape && !s->trigger && Accept(s)) return true;
      return false;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r,
                             bool normalInWorldSpace) override {
      const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
      ColliderState* s = ResolveCollider(r.m_collisionObject, index);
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

  // A ray as Raycast casts it: unit direction, length, and the Bullet ends.
  struct RaySpan {
    Vec3 dir{0, 0, 0};
    float distance = 0;
    btVector3 from, to;
  };
  static bool MakeRay(const Vec3& origin, const Vec3& direction, float maxDistance, RaySpan* r) {
    const float len = glm::length(direction);
    if (!(len > 0) || !std::isfinite(len) || !(maxDistance > 0)) return false;
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
      return false;
    r->dir = direction / len;
    r->distance = std::min(maxDistance, kMaxRayLength);
    r->from = ToBt(origin);
    r->to = ToBt(origin + r->dir * r->distance);
    return true;
  }

  static bool Answer(const RayCallback& cb, const Vec3& origin, const RaySpan& r, RaycastHit* hit) {
    if (!cb.best) return false;
    if (hit) {
      hit->distance = cb.m_closestHitFraction * r.distance;
      hit->point = origin + r.dir * hit->distance;
      const float nl = cb.normal.length();
      hit->normal = nl > 0 ? ToVec(cb.normal / nl) : -r.dir;
      hit->collider = cb.best->collider;
    }
    return true;
  }

  bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, LayerMask mask,
               RaycastHit* hit, QueryTriggers triggers) {
    RaySpan r;
    if (!MakeRay(origin, direction, maxDistance, &r)) return false;
    // Rays that ignore triggers cannot tell waiting ones are not there yet.
    Flush(triggers == QueryTriggers::Hit ? StaticBatch::Triggers::kAll
                                         : StaticBatch::Triggers::kKeep);
    RayCallback cb;
    cb.mask = mask;
    cb.hitTriggers = triggers == QueryTriggers::Hit;
    broadphase.raysSeeTriggers = cb.hitTriggers;
    world->rayTest(r.from, r.to, cb);
    broadphase.raysSeeTriggers = false;
    return Answer(cb, origin, r, hit);
  }

  // The leaves a box query finds come in the order a ray walking the same
  // tree meets them (both go depth first, second child first), and a ray
  // meets a leaf exactly when its box passes the ray's slab test (every node
  // above holds that box). So one box query around the whole fan, then the
  // leaf test, the early stop at a hit at the origin and the cast per ray,
  // gives each ray what world->rayTest gives it, with the trees walked once.
  // What Bullet's compound ray test hands the query for part `part`: the
  // part's index in the shape info, the nearest hit so far kept in step.
  struct PartResult : btCollisionWorld::RayResultCallback {
    btCollisionWorld::RayResultCallback* user;
    int part;
    PartResult(int i, btCollisionWorld::RayResultCallback* u) : user(u), part(i) {
      m_closestHitFraction = user->m_closestHitFraction;
      m_flags = user->m_flags;
    }
    bool needsCollision(btBroadphaseProxy* p) const override { return user->needsCollision(p); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
      btCollisionWorld::LocalShapeInfo info;
      info.m_shapePart = -1;
      info.m_triangleIndex = part;
      if (!r.m_localShapeInfo) r.m_localShapeInfo = &info;
      const btScalar result = user->addSingleResult(r, normalInWorld);
      m_closestHitFraction = user->m_closestHitFraction;
      return result;
    }
  };

  // Whether `point` lies inside the box by more than rounding could undo: a
  // ray from there can never report that box (Bullet's cast from inside a
  // convex shape finds no surface to stop at), so it is not cast at all.
  static bool WellInside(const btBoxShape& box, const btTransform& frame, const btVector3& point) {
    constexpr btScalar kInside = 0.01f;
    const btVector3 p = frame.invXform(point);
    const btVector3 h = box.getHalfExtentsWithMargin();
    for (int k = 0; k < 3; ++k)
      if (!(std::fabs(p[k]) < h[k] - kInside)) return false;
    return true;
  }

  // btCollisionWorld::rayTestSingle, part by part for a body's compound as
  // Bullet walks it (every part in order, none of a tree), leaving out the
  // boxes the ray starts well inside: an opponent's fan starts inside its
  // own car.
  // Whether CastAtParts goes part by part for this object (a compound
  // without a tree of its parts).
  static bool PartByPart(const btCollisionObject* o) {
    const btCollisionShape* shape = o->getCollisionShape();
    return shape->isCompound() &&
           static_cast<const btCompoundShape*>(shape)->getDynamicAabbTree() == nullptr;
  }

  static void CastAtParts(const btTransform& fromT, const btTransform& toT,
                          const btCollisionObject* o, btCollisionWorld::RayResultCallback& cb) {
    const btCollisionShape* shape = o->getCollisionShape();
    const btTransform& world = o->getWorldTransform();
    if (!PartByPart(o)) {
      btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(o), shape, world,
                                      cb);
      return;
    }
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    for (int i = 0, n = compound->getNumChildShapes(); i < n; ++i) {
      const btCollisionShape* part = compound->getChildShape(i);
      const btTransform partWorld = world * compound->getChildTransform(i);
      if (part->getShapeType() == BOX_SHAPE_PROXYTYPE &&
          WellInside(*static_cast<const btBoxShape*>(part), partWorld, fromT.getOrigin()))
        continue;
      btCollisionObjectWrapper wrap(nullptr, part, o, partWorld, -1, i);
      PartResult result(i, &cb);
      btCollisionWorld::rayTestSingleInternal(fromT, toT, &wrap, result);
    }
  }

  std::vector<const btDbvtNode*> fanLeaves, fanStack;
  // The parts of a fan leaf's compound its rays are cast at, in part order,
  // with their world frames: every ray of a fan starts at the same point, so
  // they are worked out once per leaf, when a ray first reaches it.
  struct FanPart {
    btTransform world;
    int index;
  };
  std::vector<FanPart> fanParts;
  struct FanPartSpan {
    int first = -1;  // -1: not worked out yet
    int count = 0;
  };
  std::vector<FanPartSpan> fanPartSpans;

  // CastAtParts's parts for `o`, appended to fanParts.
  FanPartSpan FanPartsOf(const btCollisionObject* o, const btVector3& from) {
    const auto* compound = static_cast<const btCompoundShape*>(o->getCollisionShape());
    const btTransform& world = o->getWorldTransform();
    FanPartSpan span;
    span.first = static_cast<int>(fanParts.size());
    for (int i = 0, n = compound->getNumChildShapes(); i < n; ++i) {
      const btCollisionShape* part = compound->getChildShape(i);
      const btTransform partWorld = world * compound->getChildTransform(i);
      if (part->getShapeType() == BOX_SHAPE_PROXYTYPE &&
          WellInside(*static_cast<const btBoxShape*>(part), partWorld, from))
        continue;
      fanParts.push_back({partWorld, i});
    }
    span.count = static_cast<int>(fanParts.size()) - span.first;
    return span;
  }
  std::vector<RaySpan> fanSpans;

  void RaycastFan(const Vec3& origin, FanRay* rays, size_t count, LayerMask mask,
                  QueryTriggers triggers) {
    fanSpans.assign(count, RaySpan{});
    btVector3 lo(0, 0, 0), hi(0, 0, 0);
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
      rays[i].found = false;
      RaySpan& r = fanSpans[i];
      if (!MakeRay(origin, rays[i].direction, rays[i].maxDistance, &r)) {
        r.distance = 0;
        continue;
      }
      if (!any) lo = hi = r.from;
      any = true;
      lo.setMin(r.to);
      hi.setMax(r.to);
    }
    if (!any) return;
    Flush(triggers == QueryTriggers::Hit ? StaticBatch::Triggers::kAll
                                         : StaticBatch::Triggers::kKeep);
    RayCallback filter;
    filter.mask = mask;
    filter.hitTriggers = triggers == QueryTriggers::Hit;
    // A unit more all round: a leaf the slab test lets in at the very end of
    // a ray is still found.
    const btVector3 pad(1, 1, 1);
    const btDbvtVolume box = btDbvtVolume::FromMM(lo - pad, hi + pad);
    fanLeaves.clear();
    fanParts.clear();
    auto keep = [&](const btDbvtNode* leaf) {
      if (filter.needsCollision(static_cast<btBroadphaseProxy*>(leaf->data)))
        fanLeaves.push_back(leaf);
    };
    // In the order the broadphase's own ray test walks its trees.
    SplitBroadphase::ForEachOverlapping(broadphase.m_sets[0].m_root, box, fanStack, keep);
    SplitBroadphase::ForEachOverlapping(broadphase.m_sets[1].m_root, box, fanStack, keep);
    if (filter.hitTriggers)
      SplitBroadphase::ForEachOverlapping(broadphase.triggers.m_root, box, fanStack, keep);
    fanPartSpans.assign(fanLeaves.size(), FanPartSpan{});
    for (size_t i = 0; i < count; ++i) {
      const RaySpan& r = fanSpans[i];
      if (!(r.distance > 0)) continue;
      RayCallback cb;
      cb.mask = mask;
      cb.hitTriggers = filter.hitTriggers;
      // As btCollisionWorld::rayTest sets up its ray.
      btVector3 rayDir = r.to - r.from;
      rayDir.normalize();
      btVector3 inverse;
      unsigned int signs[3];
      for (int k = 0; k < 3; ++k) {
        inverse[k] =
            rayDir[k] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / rayDir[k];
        signs[k] = inverse[k] < 0.0;
      }
      const btScalar lambdaMax = rayDir.dot(r.to - r.from);
      btTransform fromT, toT;
      fromT.setIdentity();
      fromT.setOrigin(r.from);
      toT.setIdentity();
      toT.setOrigin(r.to);
      for (size_t l = 0; l < fanLeaves.size(); ++l) {
        const btDbvtNode* leaf = fanLeaves[l];
        if (cb.m_closestHitFraction == btScalar(0.f)) break;
        const btVector3 bounds[2] = {leaf->volume.Mins(), leaf->volume.Maxs()};
        btScalar tmin = 1.f;
        if (!btRayAabb2(r.from, inverse, signs, bounds, tmin, 0.f, lambdaMax)) continue;
        auto* o = static_cast<btCollisionObject*>(
            static_cast<btBroadphaseProxy*>(leaf->data)->m_clientObject);
        if (!PartByPart(o)) {
          CastAtParts(fromT, toT, o, cb);
          continue;
        }
        // As CastAtParts, with the parts worked out once for the fan.
        FanPartSpan& span = fanPartSpans[l];
        if (span.first < 0) span = FanPartsOf(o, r.from);
        const auto* compound = static_cast<const btCompoundShape*>(o->getCollisionShape());
        for (int k = span.first; k < span.first + span.count; ++k) {
          const FanPart& fp = fanParts[static_cast<size_t>(k)];
          btCollisionObjectWrapper wrap(nullptr, compound->getChildShape(fp.index), o, fp.world, -1,
                                        fp.index);
          PartResult result(fp.index, &cb);
          btCollisionWorld::rayTestSingleInternal(fromT, toT, &wrap, result);
        }
      }
      rays[i].found = Answer(cb, origin, r, &rays[i].hit);
    }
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
    for (WheelCollider* w : root->GetComponentsInChildren<WheelCollider>())
      if (w->isActiveAndEnabled()) impl_->AddWheel(*w);
  }
}

// Defined here, where Impl is complete, because the unique_ptr needs the full type to delete it.
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Of(const Scene& scene) { return scene.GetSystem<PhysicsWorld>(); }

void PhysicsWorld::FixedStep(float dt) { impl_->Step(dt); }

void PhysicsWorld::Flush() { impl_->Flush(); }

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                           LayerMask layerMask, RaycastHit* hit, QueryTriggers triggers) {
  return impl_->Raycast(origin, direction, maxDistance, layerMask, hit, triggers);
}

void PhysicsWorld::RaycastFan(const Vec3& origin, FanRay* rays, size_t count, LayerMask layerMask,
                              QueryTriggers triggers) {
  impl_->RaycastFan(origin, rays, count, layerMask, triggers);
}

size_t PhysicsWorld::colliderCount() const { return impl_->colliderCount; }
size_t PhysicsWorld::staticColliderCount() const {
  return impl_->statics.size() + impl_->waitingLive;
}
size_t PhysicsWorld::unbuiltTriggerCount() const { return impl_->waitingLive; }
size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
size_t PhysicsWorld::wheelCount() const { return impl_->wheels.size(); }
size_t PhysicsWorld::contactPairCount() const { return impl_->contacts.pairCount(); }
uint64_t PhysicsWorld::stepCount() const { return impl_->steps; }
size_t PhysicsWorld::holdingJointCount() const {
  size_t n = 0;
  for (const JointState* js : impl_->joints) n += js->constraint ? 1 : 0;
  return n;
}

void PhysicsWorld::AddCollider(Collider& c) { impl_->AddCollider(c); }
void PhysicsWorld::RemoveCollider(Collider& c) { impl_->RemoveCollider(c); }
void PhysicsWorld::ColliderChanged(Collider& c) { impl_->ColliderChanged(c); }
void PhysicsWorld::AddBody(Rigidbody& rb) { impl_->AddBody(rb); }
void PhysicsWorld::RemoveBody(Rigidbody& rb) { impl_->RemoveBody(rb); }
void PhysicsWorld::BodyChanged(Rigidbody& rb, bool rebuild) { impl_->BodyChanged(rb, rebuild); }
void PhysicsWorld::AddJoint(Joint& j) { impl_->AddJoint(j); }
void PhysicsWorld::RemoveJoint(Joint& j) { impl_->RemoveJoint(j); }
void PhysicsWorld::AddWheel(WheelCollider& w) { impl_->AddWheel(w); }
void PhysicsWorld::RemoveWheel(WheelCollider& w) { impl_->RemoveWheel(w); }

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

void Physics::RaycastFan(const Vec3& origin, FanRay* rays, size_t count, LayerMask layerMask,
                         QueryTriggers triggers) {
  Scene* scene = Scene::Current();
  PhysicsWorld* world = scene ? PhysicsWorld::Of(*scene) : nullptr;
  if (world) {
    world->RaycastFan(origin, rays, count, layerMask, triggers);
    return;
  }
  for (size_t i = 0; i < count; ++i) rays[i].found = false;
}

LayerMask LayerMaskFor(const SceneSettings& settings, std::string_view layerName) {
  const int index = settings.LayerIndex(layerName);
  // A mask has 32 bits, so an index outside 0 to 31 gives the empty mask. Index 3 gives 8.
  if (index < 0 || index >= 32) return LayerMask{0};
  return LayerMask{1u << index};
}

LayerMask Physics::LayerMaskFor(std::string_view layerName) {
  Scene* scene = Scene::Current();
  // The namespace has to be spelled out, as the plain name would find this member function instead
  // of the free one.
  return scene ? swathe::LayerMaskFor(scene->settings(), layerName) : LayerMask{0};
}

}  // namespace swathe