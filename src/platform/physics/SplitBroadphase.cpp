// The broadphase with a tree of static triggers (see SplitBroadphase.hpp).
#include "platform/physics/SplitBroadphase.hpp"

namespace swathe::physics_detail {

namespace {

struct RayLeaves : btDbvt::ICollide {
  btBroadphaseRayCallback* cb = nullptr;
  void Process(const btDbvtNode* leaf) override {
    cb->process(static_cast<btBroadphaseProxy*>(leaf->data));
  }
};

struct AabbLeaves : btDbvt::ICollide {
  btBroadphaseAabbCallback* cb = nullptr;
  void Process(const btDbvtNode* leaf) override {
    cb->process(static_cast<btBroadphaseProxy*>(leaf->data));
  }
};

// Stage lists are doubly linked: links[0] is the previous proxy, links[1] the next. A null
// links[0] marks the head, so the head pointer comes in by reference and moves on to the next
// proxy.
void Unlink(btDbvtProxy* proxy, btDbvtProxy*& list) {
  if (proxy->links[0]) {
    proxy->links[0]->links[1] = proxy->links[1];
  } else {
    list = proxy->links[1];
  }
  if (proxy->links[1]) proxy->links[1]->links[0] = proxy->links[0];
  proxy->links[0] = proxy->links[1] = nullptr;
}

}  // namespace

// A tree against one leaf: the box search meets the overlapping leaves in the
// order the tree-against-tree search does (depth first, second child first),
// so the pairs go into the cache in the same order, with less work per node.
// The leaf itself (when it lies in `tree`) makes no pair, as in the stock
// search.
void SplitBroadphase::PairWith(btDbvt& tree, const btDbvtNode* root, const btDbvtNode* leaf) {
  (void)tree;
  if (!root) return;
  auto* moving = static_cast<btDbvtProxy*>(leaf->data);
  ForEachOverlapping(root, leaf->volume, walkStack_, [&](const btDbvtNode* a) {
    if (a == leaf) return;
    ++m_newpairs;
    m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(a->data), moving);
  });
}

btBroadphaseProxy* SplitBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                                int shapeType, void* userPtr, int group, int mask,
                                                btDispatcher* dispatcher) {
  auto* proxy = static_cast<btDbvtProxy*>(
      btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, group, mask, dispatcher));
  PairWith(triggers, triggers.m_root, proxy->leaf);
  return proxy;
}

void SplitBroadphase::destroyProxy(btBroadphaseProxy* absproxy, btDispatcher* dispatcher) {
  // Proxies in the trigger tree carry stage STAGECOUNT, which the stock code takes to mean
  // FIXED_SET; passed on, their leaf would be removed from the wrong tree.
  if (!InTriggerTree(absproxy)) {
    btDbvtBroadphase::destroyProxy(absproxy, dispatcher);
    return;
  }
  auto* proxy = static_cast<btDbvtProxy*>(absproxy);
  triggers.remove(proxy->leaf);
  Unlink(proxy, m_stageRoots[proxy->stage]);
  // The cache's pairs point at the proxy, so they go before it is freed.
  m_paircache->removeOverlappingPairsContainingProxy(proxy, dispatcher);
  proxy->~btDbvtProxy();
  btAlignedFree(proxy);
  m_needcleanup = true;
}

void SplitBroadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin,
                              const btVector3& aabbMax, btDispatcher* /*dispatcher*/) {
  auto* proxy = static_cast<btDbvtProxy*>(absproxy);
  if (InTriggerTree(proxy)) {
    // A moved static trigger stays in its tree and meets what it now overlaps.
    btDbvtVolume volume = btDbvtVolume::FromMM(aabbMin, aabbMax);
    triggers.update(proxy->leaf, volume);
    proxy->m_aabbMin = aabbMin;
    proxy->m_aabbMax = aabbMax;
    m_needcleanup = true;
    PairWith(m_sets[FIXED_SET], m_sets[FIXED_SET].m_root, proxy->leaf);
    PairWith(m_sets[DYNAMIC_SET], m_sets[DYNAMIC_SET].m_root, proxy->leaf);
    return;
  }
  // Bullet's own update of a moving proxy (btDbvtBroadphase::setAabb, 3.24),
  // step for step, with its two tree-against-leaf searches done as box
  // searches: they meet the same leaves in the same order (see PairWith).
  // The trigger tree is searched too, exactly when the update moved or
  // refitted the proxy's leaf.
  const btDbvtNode* leaf = proxy->leaf;
  const btDbvtVolume before = leaf->volume;
  btDbvtVolume aabb = btDbvtVolume::FromMM(aabbMin, aabbMax);
  bool docollide = false;
  if (proxy->stage == STAGECOUNT) {
    // From the fixed set to the moving one.
    m_sets[FIXED_SET].remove(proxy->leaf);
    proxy->leaf = m_sets[DYNAMIC_SET].insert(aabb, proxy);
    docollide = true;
  } else {
    ++m_updates_call;
    if (Intersect(proxy->leaf->volume, aabb)) {
      // Moving.
      const btVector3 delta = aabbMin - proxy->m_aabbMin;
      btVector3 velocity(((proxy->m_aabbMax - proxy->m_aabbMin) / 2) * m_prediction);
      if (delta[0] < 0) velocity[0] = -velocity[0];
      if (delta[1] < 0) velocity[1] = -velocity[1];
      if (delta[2] < 0) velocity[2] = -velocity[2];
      if (m_sets[DYNAMIC_SET].update(proxy->leaf, aabb, velocity, gDbvtMargin)) {
        ++m_updates_done;
        docollide = true;
      }
    } else {
      // Teleporting.
      m_sets[DYNAMIC_SET].update(proxy->leaf, aabb);
      ++m_updates_done;
      docollide = true;
    }
  }
  Unlink(proxy, m_stageRoots[proxy->stage]);
  proxy->m_aabbMin = aabbMin;
  proxy->m_aabbMax = aabbMax;
  proxy->stage = m_stageCurrent;
  proxy->links[1] = m_stageRoots[m_stageCurrent];
  if (proxy->links[1]) proxy->links[1]->links[0] = proxy;
  m_stageRoots[m_stageCurrent] = proxy;
  if (docollide) {
    m_needcleanup = true;
    if (!m_deferedcollide) {
      PairWith(m_sets[FIXED_SET], m_sets[FIXED_SET].m_root, proxy->leaf);
      PairWith(m_sets[DYNAMIC_SET], m_sets[DYNAMIC_SET].m_root, proxy->leaf);
    }
  }
  if (proxy->leaf != leaf || NotEqual(before, proxy->leaf->volume))
    PairWith(triggers, triggers.m_root, proxy->leaf);
}

void SplitBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                              btBroadphaseRayCallback& rayCallback, const btVector3& aabbMin,
                              const btVector3& aabbMax) {
  btDbvtBroadphase::rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
  if (!raysSeeTriggers || !triggers.m_root) return;
  RayLeaves leaves;
  leaves.cb = &rayCallback;
  triggers.rayTestInternal(triggers.m_root, rayFrom, rayTo, rayCallback.m_rayDirectionInverse,
                           rayCallback.m_signs, rayCallback.m_lambda_max, aabbMin, aabbMax,
                           rayStack_, leaves);
}

void SplitBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                               btBroadphaseAabbCallback& callback) {
  btDbvtBroadphase::aabbTest(aabbMin, aabbMax, callback);
  AabbLeaves leaves;
  leaves.cb = &callback;
  // Box queries visit the triggers whatever raysSeeTriggers says, so telling them apart is up to
  // the callback. An empty tree needs no check: collideTV does nothing on a null root.
  triggers.collideTV(triggers.m_root, btDbvtVolume::FromMM(aabbMin, aabbMax), leaves);
}

}  // namespace swathe::physics_detail
