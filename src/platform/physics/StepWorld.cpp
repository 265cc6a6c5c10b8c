// The world's Bullet step (see StepWorld.hpp).
#include "platform/physics/StepWorld.hpp"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <algorithm>
#include <array>

#include "platform/physics/PhysicsInternal.hpp"

namespace swathe::physics_detail {

StepWorld::StepWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                     btConstraintSolver* solver, btCollisionConfiguration* config,
                     const std::vector<btCollisionObject*>* followers)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), followers_(followers) {
  setForceUpdateAllAabbs(false);
}

namespace {

// The registration serial behind a collision object: its collider's, or its body's.
uint64_t SerialOf(const btCollisionObject* o) {
  switch (o->getUserIndex()) {
    case kKindCollider:
      return static_cast<const ColliderState*>(o->getUserPointer())->serial;
    case kKindBody:
      return static_cast<const BodyState*>(o->getUserPointer())->serial;
    default:
      return 0;
  }
}

}  // namespace

void StepDispatcher::SortManifolds() {
  const int n = m_manifoldsPtr.size();
  if (n < 2) return;
  scratch_.clear();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = m_manifoldsPtr[i];
    uint64_t a = SerialOf(m->getBody0()), b = SerialOf(m->getBody1());
    // Compound pairs keep one manifold per pair of parts: the parts tell them apart.
    int p0 = -1, p1 = -1;
    if (m->getNumContacts() > 0) {
      p0 = m->getContactPoint(0).m_index0;
      p1 = m->getContactPoint(0).m_index1;
    }
    if (a > b) {
      std::swap(a, b);
      std::swap(p0, p1);
    }
    scratch_.push_back({a, b, p0, p1, m});
  }
  std::stable_sort(scratch_.begin(), scratch_.end(), [](const Keyed& x, const Keyed& y) {
    if (x.a != y.a) return x.a < y.a;
    if (x.b != y.b) return x.b < y.b;
    if (x.part0 != y.part0) return x.part0 < y.part0;
    return x.part1 < y.part1;
  });
  for (int i = 0; i < n; ++i) {
    m_manifoldsPtr[i] = scratch_[i].manifold;
    m_manifoldsPtr[i]->m_index1a = i;  // where releaseManifold looks for it
  }
}

// The solver's result depends on the order of the contact list, which reflects
// the history of what entered and left the world (and so the frame rate). Our
// dispatcher sorts by the colliders' registration serials; a plain one (a world
// built by hand) by the broadphase proxies' creation ids.
void StepWorld::solveConstraints(btContactSolverInfo& solverInfo) {
  if (auto* d = dynamic_cast<StepDispatcher*>(getDispatcher())) {
    d->SortManifolds();
  } else {
    btDispatcher* plain = getDispatcher();
    const int n = plain->getNumManifolds();
    btPersistentManifold** m = plain->getInternalManifoldPointer();
    auto id = [](const btCollisionObject* o) {
      return o->getBroadphaseHandle() ? o->getBroadphaseHandle()->m_uniqueId : -1;
    };
    auto key = [&](const btPersistentManifold* p) {
      // Two manifolds of one pair (parts of a compound) differ in their first contact's parts.
      const btManifoldPoint* c = p->getNumContacts() > 0 ? &p->getContactPoint(0) : nullptr;
      return std::array<int, 6>{id(p->getBody0()),    id(p->getBody1()),     c ? c->m_partId0 : -1,
                                c ? c->m_index0 : -1, c ? c->m_partId1 : -1, c ? c->m_index1 : -1};
    };
    std::stable_sort(m, m + n, [&](const btPersistentManifold* a, const btPersistentManifold* b) {
      return key(a) < key(b);
    });
    for (int i = 0; i < n; ++i) m[i]->m_index1a = i;  // where releaseManifold looks for it
  }
  btDiscreteDynamicsWorld::solveConstraints(solverInfo);
}

void StepWorld::updateAabbs() {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
    updateSingleAabb(m_nonStaticRigidBodies[i]);
  for (btCollisionObject* o : *followers_) updateSingleAabb(o);
}

void StepWorld::saveKinematicState(btScalar dt) {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* b = m_nonStaticRigidBodies[i];
    if (b->isKinematicObject()) b->saveKinematicState(dt);
  }
}

// The stock pass (createPredictiveContactsInternal) predicts each active
// dynamic body's move only to compare it with the body's motion threshold,
// and casts only when there is one; what it always does is give each body a
// hit fraction of 1.
void StepWorld::createPredictiveContacts(btScalar dt) {
  if (getDispatchInfo().m_useContinuous) {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0) {
        btDiscreteDynamicsWorld::createPredictiveContacts(dt);
        return;
      }
    }
  }
  releasePredictiveContacts();
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
    m_nonStaticRigidBodies[i]->setHitFraction(1.f);
}

// Same bookkeeping as the island manager's, over the non-static bodies only:
// static and kinematic objects keep island tag -1 from creation on.
void StepWorld::calculateSimulationIslands() {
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
  // Bodies that touch join one island. The stock pass unites them in pair
  // cache order, and the order of unions picks each island's id, which orders
  // the solver's work; uniting in serial order keeps a step the same whatever
  // order the broadphase found its pairs in.
  unions_.clear();
  btOverlappingPairCache* cache = getPairCache();
  const btBroadphasePair* pairs = cache->getOverlappingPairArrayPtr();
  for (int i = 0; i < cache->getNumOverlappingPairs(); ++i) {
    const auto* o0 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
    const auto* o1 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
    if (!o0 || !o1 || !o0->mergesSimulationIslands() || !o1->mergesSimulationIslands()) continue;
    uint64_t a = SerialOf(o0), b = SerialOf(o1);
    int ta = o0->getIslandTag(), tb = o1->getIslandTag();
    if (a > b) {
      std::swap(a, b);
      std::swap(ta, tb);
    }
    unions_.push_back({a, b, ta, tb});
  }
  std::sort(unions_.begin(), unions_.end(),
            [](const Union& x, const Union& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
  for (const Union& u : unions_) uf.unite(u.tagA, u.tagB);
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

// The solver answers in the order it meets the contacts, and that order is the
// history of the dispatcher's list: a manifold that goes swaps the last one
// into its place, so objects leaving the world at another moment (the end of a
// frame holding one step or four) would reorder it and move bodies by a hair,
// which a ragdoll or a knock-out grows into another race. Sorted by the two
// objects' creation ids, the step solves the same contacts in the same order
// whatever came and went before.
bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  const int g0 = p0->m_collisionFilterGroup, g1 = p1->m_collisionFilterGroup;
  if (!(g0 & p1->m_collisionFilterMask) || !(g1 & p0->m_collisionFilterMask)) return false;
  const bool m0 = g0 & kGroupMoving, m1 = g1 & kGroupMoving;
  if (!m0 && !m1) return false;
  if (!((g0 | g1) & kGroupTrigger) && !((g0 | g1) & kGroupDynamic)) return false;
  if (anyIgnores && ((ignores[LayerOfGroup(g0)] >> LayerOfGroup(g1)) & 1u)) return false;
  if (m0 && m1) {
    const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    if (o0->getUserIndex2() == o1->getUserIndex2()) return false;
  }
  return true;
}

}  // namespace swathe::physics_detail
