// The broadphase with a tree of static triggers (see SplitBroadphase.hpp).
#include "platform/physics/SplitBroadphase.hpp"

namespace swathe::physics_detail {

namespace {

// Counts its pairs as the stock tree search does: the count sets how many
// pairs the broadphase's cleanup looks at in the next step.
// Pairs each leaf it meets with `leaf`.
struct PairAdder : btDbvt::ICollide {
  btDbvtBroadphase* bp = nullptr;
  const btDbvtNode* leaf = nullptr;
  void Process(const btDbvtNode* a) override {
    if (a == leaf) return;
    ++bp->m_newpairs;
    bp->m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(a->data),
                                        static_cast<btDbvtProxy*>(leaf->data));
  }
};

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
void SplitBroadphase::PairWith(btDbvt& tree, const btDbvtNode* root, const btDbvtNode* leaf) {
  if (!root) return;
  PairAdder adder;
  adder.bp = this;
  adder.leaf = leaf;
  tree.collideTV(root, leaf->volume, adder);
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
  if (!InTriggerTree(absproxy)) {
    btDbvtBroadphase::destroyProxy(absproxy, dispatcher);
    return;
  }
  auto* proxy = static_cast<btDbvtProxy*>(absproxy);
  triggers.remove(proxy->leaf);
  Unlink(proxy, m_stageRoots[proxy->stage]);
  m_paircache->removeOverlappingPairsContainingProxy(proxy, dispatcher);
  proxy->~btDbvtProxy();
  btAlignedFree(proxy);
  m_needcleanup = true;
}

void SplitBroadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin,
                              const btVector3& aabbMax, btDispatcher* dispatcher) {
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
  // The stock update searches its own trees for new pairs exactly when it
  // moves or refits the proxy's leaf; the trigger tree is searched then too.
  const btDbvtNode* leaf = proxy->leaf;
  const btDbvtVolume before = leaf->volume;
  btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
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
  triggers.collideTV(triggers.m_root, btDbvtVolume::FromMM(aabbMin, aabbMax), leaves);
}

}  // namespace swathe::physics_detail
