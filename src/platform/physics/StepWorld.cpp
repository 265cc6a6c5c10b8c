// The world's Bullet step (see StepWorld.hpp).
#include "platform/physics/StepWorld.hpp"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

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
