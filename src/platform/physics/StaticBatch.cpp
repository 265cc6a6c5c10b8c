// The static-collider batch (see StaticBatch.hpp).
#include "platform/physics/StaticBatch.hpp"

#include <algorithm>

namespace swathe::physics_detail {

namespace {
void Bounds(const btCollisionObject* o, btVector3& lo, btVector3& hi) {
  o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
}

// The lines of [p, p + bytes), asked for ahead of their use.
void Ask(const void* p, size_t bytes) {
  const char* from = static_cast<const char*>(p);
  for (size_t k = 0; k < bytes; k += 64) __builtin_prefetch(from + k);
  __builtin_prefetch(from + bytes - 1);
}

// How far ahead the walks over entries ask for memory: the records of
// waiting triggers come back from the store in any order, so each is a miss,
// and the collider behind a record can only be asked for once the record is in.
constexpr size_t kRecordAhead = 24;
constexpr size_t kColliderAhead = 8;

// From how many leaves a batch is sorted by digits rather than by comparison.
constexpr size_t kRadixFrom = 256;

// Asks for what entry `i + kRecordAhead` and `i + kColliderAhead` of `v` will
// need when they join or are queued.
template <class Entries>
void AskAhead(const Entries& v, size_t i, bool colliders) {
  if (i + kRecordAhead < v.size()) {
    const auto& e = v[i + kRecordAhead];
    if (e.later) {
      Ask(e.later, sizeof(WaitingCollider));
    } else {
      __builtin_prefetch(e.object);
    }
  }
  if (colliders && i + kColliderAhead < v.size()) {
    const auto& e = v[i + kColliderAhead];
    if (e.later && e.later->collider) __builtin_prefetch(e.later->collider);
  }
}
}  // namespace

void StaticBatch::Moved(btCollisionObject* o) {
  if (o->getBroadphaseHandle()) return;
  for (Waiting& w : waiting) {
    if (std::none_of(w.objects.begin(), w.objects.end(),
                     [o](const Entry& e) { return e.object == o; }))
      continue;
    btVector3 lo, hi;
    Bounds(o, lo, hi);
    w.lo.setMin(lo);
    w.hi.setMax(hi);
    return;
  }
}

void StaticBatch::Moved(const WaitingCollider* later) {
  if (!later->queued) return;  // its bounds are read when it is queued
  for (Waiting& w : waiting) {
    if (std::none_of(w.objects.begin(), w.objects.end(),
                     [later](const Entry& e) { return e.later == later; }))
      continue;
    w.lo.setMin(later->lo);
    w.hi.setMax(later->hi);
    return;
  }
}

void StaticBatch::Wait(const Entry& e, const btVector3& lo, const btVector3& hi) {
  if (waiting.empty() || waiting.back().objects.size() >= kChunk) waiting.push_back({{}, lo, hi});
  Waiting& w = waiting.back();
  w.objects.push_back(e);
  w.lo.setMin(lo);
  w.hi.setMax(hi);
}

btCollisionObject* StaticBatch::Joining(const Entry& e) {
  if (!e.later) return e.object->getUserIndex() == kKindNone ? nullptr : e.object;
  if (!e.later->collider) {
    waker_->Drop(*e.later);
    return nullptr;
  }
  return waker_->Wake(*e.later);
}

size_t StaticBatch::waitingCount() const {
  size_t n = 0;
  for (const Waiting& w : waiting) n += w.objects.size();
  return n;
}

void StaticBatch::FlushAdds(Triggers triggers, const NearTest& near) {
  if (pendingAdds.empty() && waiting.empty()) return;
  std::vector<btCollisionObject*>& join = joining;
  join.clear();
  const bool allJoin = triggers == Triggers::kAll || !near;
  for (size_t i = 0; i < pendingAdds.size(); ++i) {
    AskAhead(pendingAdds, i, allJoin);
    const Entry& e = pendingAdds[i];
    if (e.later) {
      // A static trigger without its object yet.
      if (allJoin) {
        if (btCollisionObject* o = Joining(e)) join.push_back(o);
      } else if (!e.later->collider) {
        waker_->Drop(*e.later);  // removed before it was added
      } else {
        e.later->queued = true;
        Wait(e, e.later->lo, e.later->hi);
      }
      continue;
    }
    btCollisionObject* o = e.object;
    if (o->getUserIndex() == kKindNone) continue;  // removed before it was added
    const int group = o->getUserIndex3();
    if (allJoin || !(group & kGroupTrigger) || (group & kGroupMoving)) {
      join.push_back(o);
      continue;
    }
    btVector3 lo, hi;
    Bounds(o, lo, hi);
    Wait(e, lo, hi);
  }
  pendingAdds.clear();
  if (!waiting.empty() && triggers != Triggers::kKeep) {
    const btVector3 reach(kReach, kReach, kReach);
    bool drained = triggers != Triggers::kDrain;
    size_t kept = 0;
    for (size_t i = 0; i < waiting.size(); ++i) {
      Waiting& w = waiting[i];
      const bool joins =
          triggers == Triggers::kAll || !near || !drained || near(w.lo - reach, w.hi + reach);
      drained = true;
      if (joins) {
        for (size_t k = 0; k < w.objects.size(); ++k) {
          AskAhead(w.objects, k, true);
          if (btCollisionObject* o = Joining(w.objects[k])) join.push_back(o);
        }
      } else {
        if (kept != i) waiting[kept] = std::move(w);
        ++kept;
      }
    }
    waiting.resize(kept);
  }
  if (join.empty()) return;
  std::vector<LeafItem>& leaves = leafScratch;
  leaves.clear();
  btDbvtProxy*& fixedList = broadphase.m_stageRoots[btDbvtBroadphase::STAGECOUNT];
  for (btCollisionObject* o : join) {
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
  join.clear();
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
      proxy->m_collisionFilterGroup |= kGroupTriggerTree;
      trig.push_back(it);
    } else {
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
  // The codes have 30 bits: a big batch (the 2,048 crops at the start line)
  // goes through three stable passes of 10 bits each. The leaves come in
  // joining order, so a stable sort by code leaves ties in that order: the
  // same order as sorting by (code, order).
  bool inOrder = v.size() >= kRadixFrom;
  for (size_t i = 0; inOrder && i < v.size(); ++i) inOrder = v[i].order == i;
  if (!inOrder) {
    std::sort(v.begin(), v.end(), [](const LeafItem& a, const LeafItem& b) {
      return a.code != b.code ? a.code < b.code : a.order < b.order;
    });
    return;
  }
  static thread_local std::vector<LeafItem> other;
  other.resize(v.size());
  std::vector<LeafItem>* from = &v;
  std::vector<LeafItem>* to = &other;
  for (int shift = 0; shift < 30; shift += 10) {
    uint32_t start[1025] = {};
    for (const LeafItem& it : *from) ++start[((it.code >> shift) & 0x3FF) + 1];
    for (int k = 0; k < 1024; ++k) start[k + 1] += start[k];
    for (const LeafItem& it : *from) (*to)[start[(it.code >> shift) & 0x3FF]++] = it;
    std::swap(from, to);
  }
  if (from != &v) v.swap(*from);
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
  if (doomed.empty() && !leftWaiting) return;
  struct Drop : btOverlapCallback {
    bool processOverlap(btBroadphasePair& pair) override {
      return static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject)->getUserIndex() ==
                 kKindNone ||
             static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject)->getUserIndex() ==
                 kKindNone;
    }
  } drop;
  // Only objects that were in Bullet can be in a pair.
  bool anyJoined = false;
  for (const Doomed& d : doomed) anyJoined |= d.object->getWorldArrayIndex() >= 0;
  if (anyJoined)
    broadphase.getOverlappingPairCache()->processAllOverlappingPairs(&drop, &dispatcher);
  // Waiting triggers removed before they joined leave their chunk: their
  // objects are about to be reused.
  bool anyWaiting = leftWaiting;
  leftWaiting = false;
  for (const Doomed& d : doomed) anyWaiting |= d.object->getWorldArrayIndex() < 0;
  if (anyWaiting) {
    for (Waiting& w : waiting)
      w.objects.erase(std::remove_if(w.objects.begin(), w.objects.end(),
                                     [this](const Entry& e) {
                                       if (!Gone(e)) return false;
                                       if (e.later) waker_->Drop(*e.later);
                                       return true;
                                     }),
                      w.objects.end());
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [](const Waiting& w) { return w.objects.empty(); }),
                  waiting.end());
  }
  for (Doomed& d : doomed) {
    btCollisionObject* o = d.object.get();
    if (o->getWorldArrayIndex() < 0) continue;  // never made it into Bullet
    auto* proxy = static_cast<btDbvtProxy*>(o->getBroadphaseHandle());
    if (proxy) {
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

}  // namespace swathe::physics_detail
