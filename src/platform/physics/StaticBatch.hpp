// The static-collider batch: static colliders (1,500 triggers at a time) reach
// Bullet in batches at the world's flush. Joiners go straight into the dbvt
// broadphase's tree of fixed objects as one balanced subtree; leavers go with
// one pass over the pair cache for the whole batch. Static colliders of equal
// shape and scale share one Bullet shape, and collision objects are kept for
// the next segment instead of going back to the allocator.
//
// These reach into Bullet's own data structures (protected members of the
// world, the island manager's union-find, the dbvt broadphase's trees, stage
// lists and proxies), which Bullet does not promise to keep from one version
// to the next. The check below stops the build on any other version:
// re-check FlushAdds and FlushDoomed against that version's btDbvtBroadphase
// (createProxy, destroyProxy, setAabb: stage lists, m_sets, m_gid,
// m_needcleanup, btDbvtProxy's links and leaf) and btDbvt (insert, remove,
// node allocation), run the physics tests (StaticBatchTest among them) and
// then move the number on.
#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <btBulletDynamicsCommon.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/physics/PhysicsInternal.hpp"
#include "platform/physics/SplitBroadphase.hpp"
#include "platform/physics/StepWorld.hpp"

static_assert(BT_BULLET_VERSION == 324,
              "StaticBatch was written against Bullet 3.24: re-check its surgery on "
              "btDbvtBroadphase and btDbvt (see StaticBatch.hpp)");

namespace swathe::physics_detail {

class StaticBatch {
 public:
  // Spare collision objects (and, in the world, collider states) kept at most.
  static constexpr size_t kMaxSpares = 4096;

  StaticBatch(SplitBroadphase& broadphase, btCollisionDispatcher& dispatcher, StepWorld& world)
      : broadphase(broadphase), dispatcher(dispatcher), world(&world) {}
  StaticBatch(const StaticBatch&) = delete;
  StaticBatch& operator=(const StaticBatch&) = delete;

  // What the world does for the triggers that wait without state of their
  // own (AddLater).
  struct Waker {
    // Makes a live waiting trigger's collider state and collision object (with
    // shape, pose, flags, user data and group set) as it joins, and lets go
    // of `w`.
    virtual btCollisionObject* Wake(WaitingCollider& w) = 0;
    // Lets go of one that left the world before it joined.
    virtual void Drop(WaitingCollider& w) = 0;

   protected:
    ~Waker() = default;
  };
  void SetWaker(Waker* waker) { waker_ = waker; }

  // Static colliders of equal shape and scale (a field of triggers) share one
  // Bullet shape; the shape's user pointer leads back to its entry here.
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

  // A fresh collision object, made from a spare one when there is one.
  std::unique_ptr<btCollisionObject> NewObject() {
    if (spareObjects.empty()) return std::make_unique<btCollisionObject>();
    std::unique_ptr<btCollisionObject> o = std::move(spareObjects.back());
    spareObjects.pop_back();
    o->~btCollisionObject();
    new (o.get()) btCollisionObject();
    return o;
  }

  // Queues a static object (shape, pose, flags, user data and group in its
  // user index 3 set) to join at the next FlushAdds.
  void Add(btCollisionObject* o) { pendingAdds.push_back({o, nullptr}); }
  // Queues a static trigger that has no collision object yet (its bounds
  // set): it waits as the others do, and its object is made (Waker::Wake)
  // when it joins, in the same place of the joining order.
  void AddLater(WaitingCollider* w) { pendingAdds.push_back({nullptr, w}); }
  // A trigger added with AddLater left the world (its collider is null now).
  void LeftWaiting() { leftWaiting = true; }

  // How FlushAdds treats static triggers. They come 1,500 at a time, and
  // nothing can reach them for seconds after they appear: they wait
  // outside Bullet in chunks and join a chunk a step (or at once, every chunk
  // that a moving object comes near). Nothing can tell: a waiting trigger is
  // out of reach of every moving object, and the rays that see triggers add
  // them all first.
  enum class Triggers {
    kAll,    // every waiting trigger joins now
    kKeep,   // none joins (a ray that ignores triggers)
    kCheck,  // the chunks a moving object is near join now
    kDrain,  // as kCheck, and the oldest waiting chunk joins too
  };
  // Whether a moving object's bounds come within reach of this box.
  using NearTest = std::function<bool(const btVector3& lo, const btVector3& hi)>;
  // Bounds of waiting triggers grow by this much before the test: more than
  // anything moves in a step.
  static constexpr float kReach = 8.0f;
  static constexpr size_t kChunk = 256;
  // A waiting static object moved (its bounds now reach there too).
  void Moved(btCollisionObject* o);
  // A waiting trigger without an object moved (its bounds are new).
  void Moved(const WaitingCollider* w);
  size_t waitingCount() const;
  // Forgets the waiting triggers (the world is going away with their objects).
  void DropWaiting() { waiting.clear(); }

  // Queues a static object to leave at the next FlushDoomed; until then it is
  // marked as standing for nothing, so no pair or hook reaches its collider.
  void Remove(std::unique_ptr<btCollisionObject> object) {
    object->setUserPointer(nullptr);
    object->setUserIndex(kKindNone);
    btCollisionShape* shape = object->getCollisionShape();
    doomed.push_back({std::move(object), shape});
  }

  // Adds the waiting static objects straight into the broadphase: solids into
  // its tree of fixed objects, triggers into its tree of static triggers.
  // Inserting a batch of triggers one by one walks the 15,000-leaf tree 1,500
  // times (and the stock path does it twice, moving them from the
  // moving tree to the fixed one a step later); instead the batch gets a
  // balanced subtree of its own, hung under a new root, and only the moving
  // objects are tested against it for pairs.
  void FlushAdds(Triggers triggers = Triggers::kAll, const NearTest& near = {});

  // Removes the waiting static objects with one pass over the pair cache,
  // instead of the two passes per object that a plain removal makes.
  void FlushDoomed();

  // A joining leaf: its centre, its node, its place on the curve and in the
  // joining order.
  struct LeafItem {
    float c[3];
    btDbvtNode* node;
    uint32_t code;
    uint32_t order;
  };
  // Sorts the leaves along a Morton curve over their bounds, ties in joining
  // order (`order`, which counts up from 0 in `v`).
  static void SortLeaves(std::vector<LeafItem>& v);

 private:
  // Nodes are allocated the way the tree itself frees them.
  static btDbvtNode* NewNode();
  // Hangs the sorted leaves under `tree`'s root as one balanced subtree and
  // pairs them with the moving objects.
  void HangSubtree(btDbvt& tree, const std::vector<LeafItem>& v);
  static btDbvtNode* Halve(const std::vector<LeafItem>& v, size_t lo, size_t hi);

  SplitBroadphase& broadphase;
  btCollisionDispatcher& dispatcher;
  StepWorld* world;

  // Static objects waiting for the batched removal, with their shapes.
  struct Doomed {
    std::unique_ptr<btCollisionObject> object;
    btCollisionShape* shape;  // shared; released once the object is gone
  };
  std::vector<Doomed> doomed;
  struct SharedShape {
    std::unique_ptr<btCollisionShape> shape;
    size_t users = 0;
    ShapeDesc desc;
  };
  std::map<ShapeDesc, SharedShape> sharedShapes;
  std::vector<LeafItem> leafScratch, triggerScratch;
  // A static object not yet in Bullet: its collision object, or (object
  // null) a trigger whose object is made when it joins.
  struct Entry {
    btCollisionObject* object;
    WaitingCollider* later;
  };
  std::vector<Entry> pendingAdds;
  // Static triggers waiting to join, oldest first, a few hundred to a chunk.
  struct Waiting {
    std::vector<Entry> objects;
    btVector3 lo, hi;  // bounds of them all
  };
  // Puts a static trigger in the newest chunk (or a new one).
  void Wait(const Entry& e, const btVector3& lo, const btVector3& hi);
  // Whether an entry stands for nothing any more (removed before it joined).
  static bool Gone(const Entry& e) {
    return e.later ? e.later->collider == nullptr : e.object->getUserIndex() == kKindNone;
  }
  // The collision object an entry joins with, or null when it is gone.
  btCollisionObject* Joining(const Entry& e);
  Waker* waker_ = nullptr;
  bool leftWaiting = false;  // a stateless waiting trigger left since the last FlushDoomed
  std::vector<Waiting> waiting;
  std::vector<btCollisionObject*> joining;  // scratch: the objects of this FlushAdds
  // Segments come and go all race long: their collision objects are kept for
  // the next segment.
  std::vector<std::unique_ptr<btCollisionObject>> spareObjects;
};

}  // namespace swathe::physics_detail
