// The Bullet side of the world's step: a dynamics world whose per-step passes
// walk only the moving objects, and the filter that decides which broadphase
// pairs are worth a narrowphase.
//
// These reach into Bullet's own data structures (protected members of the
// world, the island manager's union-find, the dbvt broadphase's trees, stage
// lists and proxies), which Bullet does not promise to keep from one version
// to the next. The check below stops the build on any other version:
// re-check the overrides in StepWorld.cpp against that version's
// btDiscreteDynamicsWorld (updateAabbs, saveKinematicState,
// calculateSimulationIslands) and btSimulationIslandManager
// (updateActivationState, storeIslandActivationState), run the physics tests
// (StepWorldTest among them) and then move the number on.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <vector>

static_assert(BT_BULLET_VERSION == 324,
              "StepWorld was written against Bullet 3.24: re-check its overrides of "
              "btDiscreteDynamicsWorld and the island bookkeeping (see StepWorld.hpp)");

namespace swathe::physics_detail {

// The collision dispatcher, with its manifolds put in a fixed order before the
// solver sees them. Bullet's solver works through contacts in manifold order,
// and that order follows the broadphase's pair cache, which any change to how
// pairs are found reshuffles; sorted by the colliders' registration serials, a
// step solves the same whatever the broadphase did.
class StepDispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  void SortManifolds();

 private:
  struct Keyed {
    uint64_t a, b;
    int part0, part1;
    btPersistentManifold* manifold;
  };
  std::vector<Keyed> scratch_;
};

// A dynamics world whose per-step passes walk only the moving objects. Stock
// Bullet walks every collision object several times per step (aabb update,
// kinematic state, island bookkeeping), which with 15,000 static triggers costs
// more than the whole rest of the step.
class StepWorld : public btDiscreteDynamicsWorld {
 public:
  StepWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
            btCollisionConfiguration* config, const std::vector<btCollisionObject*>* followers);

  // The array half of addCollisionObject; the caller puts the object in the broadphase.
  void Append(btCollisionObject* o) {
    o->setWorldArrayIndex(m_collisionObjects.size());
    m_collisionObjects.push_back(o);
  }

  void updateAabbs() override;

 protected:
  void saveKinematicState(btScalar dt) override;
  // Skips the stock pass's predicted move of every body when no body has a
  // motion threshold for continuous detection: the prediction only feeds
  // that threshold's test.
  void createPredictiveContacts(btScalar dt) override;
  // Sorts the manifolds first when the dispatcher is a StepDispatcher.
  void solveConstraints(btContactSolverInfo& solverInfo) override;

  // Same bookkeeping as the island manager's, over the non-static bodies only:
  // static and kinematic objects keep island tag -1 from creation on.
  void calculateSimulationIslands() override;

 private:
  const std::vector<btCollisionObject*>* followers_;
  struct Union {
    uint64_t a, b;
    int tagA, tagB;
  };
  std::vector<Union> unions_;
};

// Which broadphase pairs are worth a narrowphase: never static with static,
// never two parts of one body, and solid pairs only when one side is dynamic.
// Layers that ignore each other (the scene's ignoreLayerCollisions) never pair
// either: a proxy's group carries its object's layer above the group bits.
class PairFilter : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
  // ignores[l] has bit m set when layer l and layer m never meet.
  uint32_t ignores[32] = {};
  bool anyIgnores = false;
};

}  // namespace swathe::physics_detail
