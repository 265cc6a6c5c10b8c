// The world's broadphase: Bullet's dbvt broadphase with the static triggers (a
// batch of 1,500 at a time) kept in a tree of their own. Rays that ignore
// triggers (every ground, wheel and steering ray) then walk only the moving
// objects and the few static solids, instead of a tree of 15,000 triggers.
// Moving objects still pair with the static triggers: whenever the stock
// broadphase looks for a moving proxy's new pairs, the trigger tree is
// searched too.
//
// StaticBatch puts its static triggers straight into the tree and marks their
// groups with kGroupTriggerTree; proxies made the stock way stay in the stock
// trees, whatever they are.
// Like StaticBatch, this reaches into btDbvtBroadphase's members (m_sets,
// m_stageRoots, m_paircache, m_needcleanup, btDbvtProxy's links and leaf):
// re-check it with StaticBatch on any other Bullet version.
#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <vector>

#include "platform/physics/PhysicsInternal.hpp"

static_assert(BT_BULLET_VERSION == 324,
              "SplitBroadphase was written against Bullet 3.24: re-check its overrides of "
              "btDbvtBroadphase (see SplitBroadphase.hpp)");

namespace swathe::physics_detail {

class SplitBroadphase : public btDbvtBroadphase {
 public:
  // Whether StaticBatch should keep a proxy it adds in the trigger tree.
  static bool IsStaticTrigger(const btBroadphaseProxy* p) {
    const int g = p->m_collisionFilterGroup;
    return (g & kGroupTrigger) && !(g & kGroupMoving);
  }
  static bool InTriggerTree(const btBroadphaseProxy* p) {
    return p->m_collisionFilterGroup & kGroupTriggerTree;
  }

  // Static triggers; StaticBatch hangs its subtrees here.
  btDbvt triggers;
  // Whether the next rays walk the trigger tree too (a query that hits triggers).
  bool raysSeeTriggers = false;

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                 void* userPtr, int group, int mask,
                                 btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo,
               btBroadphaseRayCallback& rayCallback, const btVector3& aabbMin,
               const btVector3& aabbMax) override;
  void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                btBroadphaseAabbCallback& callback) override;

  // Pairs every leaf of `tree` under `root` that overlaps `leaf` with it.
  void PairWith(btDbvt& tree, const btDbvtNode* root, const btDbvtNode* leaf);

  // Calls visit(node) for every leaf under `root` whose box overlaps `box`,
  // in the order Bullet's own tree searches meet them (depth first, second
  // child first), with the same overlap test. `stack` is scratch.
  template <class Visit>
  static void ForEachOverlapping(const btDbvtNode* root, const btDbvtVolume& box,
                                 std::vector<const btDbvtNode*>& stack, Visit&& visit) {
    if (!root) return;
    if (stack.size() < 64) stack.resize(64);
    const btDbvtNode** s = stack.data();
    size_t depth = 0, room = stack.size();
    s[depth++] = root;
    do {
      const btDbvtNode* n = s[--depth];
      if (!Intersect(n->volume, box)) continue;
      if (n->isinternal()) {
        if (depth + 2 > room) {
          stack.resize(room * 2);
          s = stack.data();
          room = stack.size();
        }
        s[depth++] = n->childs[0];
        s[depth++] = n->childs[1];
      } else {
        visit(n);
      }
    } while (depth > 0);
  }

 private:
  btAlignedObjectArray<const btDbvtNode*> rayStack_;
  std::vector<const btDbvtNode*> walkStack_;
};

}  // namespace swathe::physics_detail
