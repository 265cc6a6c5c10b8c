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

// The solver answers in the order it meets the contacts, and that order is the
// history of the dispatcher's list: a manifold that goes swaps the last one
// into its place, so objects leaving the world at another moment (the end of a
// frame holding one step or four) would reorder it and move bodies by a hair,
// which a ragdoll or a knock-out grows into another race. Sorted by the two
// objects' creation ids, the step solves the same contacts in the same order
// whatever came and went before.
void StepWorld::solveConstraints(btContactSolverInfo& info) {
  btDispatcher* d = getDispatcher();
  const int n = d->getNumManifolds();
  btPersistentManifold** m = d->getInternalManifoldPointer();
  auto id = [](const btCollisionObject* o) {
    return o->getBroadphaseHandle() ? o->getBroadphaseHandle()->m_uniqueId : -1;
  };
  auto key = [&](const btPersistentManifold* p) {
    // Two manifolds of one pair (parts of a compound) differ in their first contact's parts.
    const bool any = p->getNumContacts() > 0;
    const btManifoldPoint* c = any ? &p->getContactPoint(0) : nullptr;
    return std::array<int, 6>{id(p->getBody0()),    id(p->getBody1()),     c ? c->m_partId0 : -1,
                              c ? c->m_index0 : -1, c ? c->m_partId1 : -1, c ? c->m_index1 : -1};
  };
  std::stable_sort(m, m + n, [&](const btPersistentManifold* a, const btPersistentManifold* b) {
    return key(a) < key(b);
  });
  for (int i = 0; i < n; ++i) m[i]->m_index1a = i;
  btDiscreteDynamicsWorld::solveConstraints(info);
}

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
