// StepWorld's overrides of Bullet's per-step passes, checked against the stock
// btDiscreteDynamicsWorld on the same scene: islands, kinematic velocities and
// the bounds of objects that ride on bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/physics/StepWorld.hpp"

namespace swathe::physics_detail {
namespace {

// A scene of a static ground, a stack of two dynamic boxes, a dynamic box on
// its own, a kinematic box moved by hand and a trigger that follows it, in a
// StepWorld or in Bullet's stock world.
class Scene {
 public:
  explicit Scene(bool stepWorld) {
    if (stepWorld) {
      world_ =
          std::make_unique<StepWorld>(&dispatcher_, &broadphase_, &solver_, &config_, &followers_);
    } else {
      world_ =
          std::make_unique<btDiscreteDynamicsWorld>(&dispatcher_, &broadphase_, &solver_, &config_);
    }
    world_->setGravity(btVector3(0, -9.81f, 0));
    ground = Body(0, btVector3(0, -0.5f, 0), btVector3(20, 0.5f, 20));
    lower = Body(1, btVector3(0, 0.5f, 0), btVector3(0.5f, 0.5f, 0.5f));
    upper = Body(1, btVector3(0.1f, 1.5f, 0), btVector3(0.5f, 0.5f, 0.5f));
    alone = Body(1, btVector3(8, 0.5f, 0), btVector3(0.5f, 0.5f, 0.5f));
    // Kinematic from the start, as PhysicsWorld builds them: such a body is
    // among the world's moving bodies.
    kinematic = Body(0, btVector3(-8, 0.5f, 0), btVector3(0.5f, 0.5f, 0.5f),
                     btCollisionObject::CF_KINEMATIC_OBJECT);
    kinematic->forceActivationState(DISABLE_DEACTIVATION);
    follower = std::make_unique<btCollisionObject>();
    follower->setCollisionShape(&followerShape_);
    follower->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                btCollisionObject::CF_NO_CONTACT_RESPONSE);
    follower->forceActivationState(DISABLE_DEACTIVATION);
    follower->setWorldTransform(kinematic->getWorldTransform());
    world_->addCollisionObject(follower.get());
    followers_.push_back(follower.get());
    for (btRigidBody* b : {lower, upper, alone}) b->forceActivationState(DISABLE_DEACTIVATION);
  }
  ~Scene() {
    world_->removeCollisionObject(follower.get());
    for (auto& b : bodies_) world_->removeRigidBody(b.get());
  }

  // Moves the kinematic box (and its follower) by `dx` and steps.
  void Step(float dx) {
    btTransform t = kinematic->getWorldTransform();
    t.setOrigin(t.getOrigin() + btVector3(dx, 0, 0));
    kinematic->setWorldTransform(t);
    follower->setWorldTransform(t);
    world_->stepSimulation(kDt, 0, kDt);
  }

  // Turns the dispatcher's list of contacts round, as objects coming and going
  // in another order would leave it.
  void ReverseContacts() {
    const int n = dispatcher_.getNumManifolds();
    btPersistentManifold** m = dispatcher_.getInternalManifoldPointer();
    std::reverse(m, m + n);
    for (int i = 0; i < n; ++i) m[i]->m_index1a = i;
  }
  int contacts() const { return dispatcher_.getNumManifolds(); }

  // A box of mass `mass` (0: static) standing at `at`.
  btRigidBody* AddBox(float mass, const btVector3& at, const btVector3& half) {
    return Body(mass, at, half);
  }

  btVector3 FollowerBoundsMin() const { return follower->getBroadphaseHandle()->m_aabbMin; }

  static constexpr float kDt = 0.02f;
  btRigidBody* ground = nullptr;
  btRigidBody* lower = nullptr;
  btRigidBody* upper = nullptr;
  btRigidBody* alone = nullptr;
  btRigidBody* kinematic = nullptr;
  std::unique_ptr<btCollisionObject> follower;

 private:
  btRigidBody* Body(float mass, const btVector3& at, const btVector3& half, int flags = -1) {
    shapes_.push_back(std::make_unique<btBoxShape>(half));
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shapes_.back()->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shapes_.back().get(), inertia);
    info.m_startWorldTransform.setOrigin(at);
    bodies_.push_back(std::make_unique<btRigidBody>(info));
    if (flags >= 0) bodies_.back()->setCollisionFlags(flags);
    world_->addRigidBody(bodies_.back().get());
    return bodies_.back().get();
  }

  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  std::vector<btCollisionObject*> followers_;
  btBoxShape followerShape_{btVector3(0.7f, 0.7f, 0.7f)};
  std::vector<std::unique_ptr<btBoxShape>> shapes_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
};

TEST(StepWorldTest, IslandsAreThoseOfBulletsIslandManager) {
  Scene ours(true), stock(false);
  for (int i = 0; i < 30; ++i) {
    ours.Step(0.01f);
    stock.Step(0.01f);
  }
  for (Scene* s : {&ours, &stock}) {
    SCOPED_TRACE(s == &ours ? "StepWorld" : "stock world");
    EXPECT_EQ(s->lower->getIslandTag(), s->upper->getIslandTag()) << "a stack is one island";
    EXPECT_NE(s->lower->getIslandTag(), s->alone->getIslandTag());
    EXPECT_GE(s->lower->getIslandTag(), 0);
    EXPECT_GE(s->alone->getIslandTag(), 0);
    EXPECT_EQ(s->ground->getIslandTag(), -1);
    EXPECT_EQ(s->kinematic->getIslandTag(), -1);
  }
  // The same solve: the stack rests where Bullet's own world leaves it.
  for (auto [a, b] : {std::pair{ours.lower, stock.lower}, std::pair{ours.upper, stock.upper},
                      std::pair{ours.alone, stock.alone}}) {
    const btVector3 d = a->getWorldTransform().getOrigin() - b->getWorldTransform().getOrigin();
    EXPECT_LT(d.length(), 1e-4f);
  }
  EXPECT_NEAR(ours.upper->getWorldTransform().getOrigin().y(), 1.5f, 0.05f);
}

// The solver meets the contacts in the same order whatever order the list had
// before the step, so a stack comes out the same to the last bit.
TEST(StepWorldTest, TheSolveDoesNotDependOnTheOrderOfTheContactList) {
  Scene plain(true), turned(true);
  for (int i = 0; i < 40; ++i) {
    if (i % 3 == 0) turned.ReverseContacts();
    plain.Step(0.01f);
    turned.Step(0.01f);
  }
  ASSERT_GE(plain.contacts(), 2) << "the stack stands on the ground and on itself";
  for (auto [a, b] : {std::pair{plain.lower, turned.lower}, std::pair{plain.upper, turned.upper}}) {
    const btVector3 pa = a->getWorldTransform().getOrigin(),
                    pb = b->getWorldTransform().getOrigin();
    EXPECT_EQ(pa.x(), pb.x());
    EXPECT_EQ(pa.y(), pb.y());
    EXPECT_EQ(pa.z(), pb.z());
    const btQuaternion qa = a->getOrientation(), qb = b->getOrientation();
    EXPECT_EQ(qa.x(), qb.x());
    EXPECT_EQ(qa.w(), qb.w());
  }
}

// Continuous detection: a fast box with a motion threshold gets Bullet's
// predictive contacts and stops at a thin wall, as in the stock world; without
// a threshold it passes through the wall there and here alike.
TEST(StepWorldTest, AFastBodyMeetsAThinWallOnlyWithAMotionThreshold) {
  for (const bool threshold : {true, false}) {
    SCOPED_TRACE(threshold ? "with a threshold" : "without");
    btVector3 end[2];
    for (int k = 0; k < 2; ++k) {
      Scene s(k == 0);
      s.AddBox(0, btVector3(0, 5, 10), btVector3(5, 5, 0.05f));
      btRigidBody* shot = s.AddBox(1, btVector3(0, 5, 0), btVector3(0.1f, 0.1f, 0.1f));
      shot->forceActivationState(DISABLE_DEACTIVATION);
      shot->setLinearVelocity(btVector3(0, 0, 200));  // 4 m a step
      if (threshold) {
        shot->setCcdMotionThreshold(0.05f);
        shot->setCcdSweptSphereRadius(0.1f);
      }
      for (int i = 0; i < 6; ++i) s.Step(0);
      end[k] = shot->getWorldTransform().getOrigin();
    }
    EXPECT_NEAR(end[0].z(), end[1].z(), 1e-4f);
    if (threshold) {
      EXPECT_LT(end[0].z(), 10);
    } else {
      EXPECT_GT(end[0].z(), 20);
    }
  }
}

TEST(StepWorldTest, KinematicBodiesTakeTheVelocityOfTheirMove) {
  Scene ours(true), stock(false);
  ours.Step(0.1f);
  stock.Step(0.1f);
  EXPECT_NEAR(ours.kinematic->getLinearVelocity().x(), 0.1f / Scene::kDt, 1e-3f);
  EXPECT_NEAR(ours.kinematic->getLinearVelocity().x(), stock.kinematic->getLinearVelocity().x(),
              1e-5f);
}

TEST(StepWorldTest, FollowersBoundsMoveWithThemEveryStep) {
  Scene ours(true);
  ours.Step(0);  // bounds as a step leaves them (with Bullet's contact margin)
  const float before = ours.FollowerBoundsMin().x();
  ours.Step(0.5f);
  EXPECT_NEAR(ours.FollowerBoundsMin().x() - before, 0.5f, 1e-3f);
  ours.Step(0.5f);
  EXPECT_NEAR(ours.FollowerBoundsMin().x() - before, 1.0f, 1e-3f);
}

}  // namespace
}  // namespace swathe::physics_detail
