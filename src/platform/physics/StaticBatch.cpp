// The static-collider batch (see StaticBatch.hpp).
#include "platform/physics/StaticBatch.hpp"

#include <algorithm>

namespace swathe::physics_detail {

// Builds each proxy and leaf by hand, then hangs them as whole subtrees. Run it before
// FlushDoomed: pendingAdds holds bare pointers, and FlushDoomed recycles or destroys objects that
// may still be queued here.
void StaticBatch::FlushAdds() {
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
    // STAGECOUNT is the list of fixed proxies, so the batch skips the stages a stock proxy ages
    // through; FlushDoomed reads it back to choose the tree.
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
  // One curve over the whole batch, then the solids and the triggers each get
  // a subtree in that order.
  SortLeaves(leaves);
  std::vector<LeafItem>& trig = triggerScratch;
  trig.clear();
  size_t solids = 0;
  for (const LeafItem& it : leaves) {
    auto* proxy = static_cast<btDbvtProxy*>(it.node->data);
    if (SplitBroadphase::IsStaticTrigger(proxy)) {
      // The mark tells setAabb, destroyProxy and FlushDoomed which tree owns the leaf, so it must
      // match the tree the leaf is hung in.
      proxy->m_collisionFilterGroup |= kGroupTriggerTree;
      trig.push_back(it);
    } else {
      // Solids close up in place, since solids never passes the item being read: solid, trigger,
      // solid leaves two solids here and one trigger in trig, both still in curve order.
      leaves[solids++] = it;
    }
  }
  leaves.resize(solids);
  HangSubtree(broadphase.m_sets[btDbvtBroadphase::FIXED_SET], leaves);
  HangSubtree(broadphase.triggers, trig);
}

void StaticBatch::HangSubtree(btDbvt& tree, const std::vector<LeafItem>& v) {
  if (v.empty()) return;
  btDbvtNode* sub = Halve(v, 0, v.size());
  if (!tree.m_root) {
    tree.m_root = sub;
  } else {
    btDbvtNode* top = NewNode();
    top->childs[0] = tree.m_root;
    top->childs[1] = sub;
    Merge(tree.m_root->volume, sub->volume, top->volume);
    tree.m_root->parent = top;
    sub->parent = top;
    tree.m_root = top;
  }
  // The tree's own insert was bypassed, so its leaf count is kept up by hand; remove counts down
  // from it.
  tree.m_leaves += static_cast<int>(v.size());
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
    // Starts from sub, not the tree's root, so leaves of earlier batches are not tested again.
    moving.collideTT(moving.m_root, sub, adder);
  }
}

btDbvtNode* StaticBatch::NewNode() {
  auto* n = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
  n->parent = nullptr;
  // childs shares its storage with data, and a null childs[1] is what marks a node as a leaf.
  n->childs[0] = n->childs[1] = nullptr;
  return n;
}

// Leaves sorted along a Morton curve over the batch's bounds, then split in
// halves: neighbours in the order are neighbours in space, so each half is a
// compact box.
void StaticBatch::SortLeaves(std::vector<LeafItem>& v) {
  float mn[3] = {v[0].c[0], v[0].c[1], v[0].c[2]}, mx[3] = {mn[0], mn[1], mn[2]};
  for (const LeafItem& it : v) {
    for (int k = 0; k < 3; ++k) {
      mn[k] = std::min(mn[k], it.c[k]);
      mx[k] = std::max(mx[k], it.c[k]);
    }
  }
  auto spread = [](uint32_t x) {  // 10 bits to every third of 30
    // Leaves two empty bits after each bit, so three axes interleave: 3 (binary 11) becomes 9
    // (binary 1001).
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
      // A flat axis has range 0 and gets 0 instead of a division by zero. Otherwise a centre 5
      // into a range of 20 gives 0.25, cell 255 of 0 to 1023.
      const float t = range > 0 ? (it.c[k] - mn[k]) / range : 0;
      code |= spread(static_cast<uint32_t>(t * 1023.0f)) << k;
    }
    it.code = code;
  }
  // std::sort is not stable, so equal codes fall back on queue order and the same batch gives the
  // same tree.
  std::sort(v.begin(), v.end(), [](const LeafItem& a, const LeafItem& b) {
    return a.code != b.code ? a.code < b.code : a.order < b.order;
  });
}

// Five leaves split into two and three, and so on down to single leaves. The range must not be
// empty, or the recursion would not end; HangSubtree returns early for that.
btDbvtNode* StaticBatch::Halve(const std::vector<LeafItem>& v, size_t lo, size_t hi) {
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

void StaticBatch::FlushDoomed() {
  if (doomed.empty()) return;
  struct Drop : btOverlapCallback {
    bool processOverlap(btBroadphasePair& pair) override {
      return static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject)->getUserIndex() ==
                 kKindNone ||
             static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject)->getUserIndex() ==
                 kKindNone;
    }
  } drop;
  // Returning true drops the pair. This runs while the proxies and their objects still exist, as
  // the test reads both.
  broadphase.getOverlappingPairCache()->processAllOverlappingPairs(&drop, &dispatcher);
  for (Doomed& d : doomed) {
    btCollisionObject* o = d.object.get();
    if (o->getWorldArrayIndex() < 0) continue;  // never made it into Bullet
    auto* proxy = static_cast<btDbvtProxy*>(o->getBroadphaseHandle());
    if (proxy) {
      // Tested before the stage, because trigger proxies have stage STAGECOUNT as well.
      if (SplitBroadphase::InTriggerTree(proxy)) {
        broadphase.triggers.remove(proxy->leaf);
      } else if (proxy->stage == btDbvtBroadphase::STAGECOUNT) {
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
      // With the handle cleared, removeCollisionObject does not try to destroy the freed proxy
      // again.
      o->setBroadphaseHandle(nullptr);
    }
    world->removeCollisionObject(o);
  }
  broadphase.m_needcleanup = true;
  for (Doomed& d : doomed) {
    // Also reached by objects that never joined, since they hold a use of their shape too. A spare
    // keeps its stale shape pointer until NewObject constructs it afresh.
    ReleaseShape(d.shape);
    if (spareObjects.size() < kMaxSpares) spareObjects.push_back(std::move(d.object));
  }
  doomed.clear();
}

}  // namespace swathe::physics_detail
