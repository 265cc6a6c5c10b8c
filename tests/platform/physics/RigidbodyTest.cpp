// Rigidbody: force modes, gravity and kinematic flags, move-to-position
// against a wall, the centre of mass moved at run time; and the turning
// side: torque in its four modes, a force off the centre of mass, angular
// velocity and drag, and frozen axes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "PhysicsTestSupport.hpp"

namespace swathe::test {
namespace {

// A 1 m box of 2 kg: inertia 1/3 kg m^2 about every axis.
constexpr float kMass = 2;
constexpr float kInertia = kMass * (1 + 1) / 12.0f;

// Calls `act` on the body in its first physics step, nothing after.
class ActOnce : public Component {
 public:
  std::function<void(Rigidbody&)> act;
  bool done = false;
  void FixedUpdate() override {
    if (done) return;
    done = true;
    act(*GetComponent<Rigidbody>());
  }
};

class RigidbodyTest : public PhysicsFixture {
 protected:
  Rigidbody* Crate(std::function<void(Rigidbody&)> act) {
    Rigidbody* rb = Body("Crate", {0, 5, 0}, {1, 1, 1}, kMass, false);
    rb->SetAngularDrag(0);  // the default takes 0.1% of a spin each step
    rb->gameObject()->AddComponent<ActOnce>()->act = std::move(act);
    return rb;
  }
};

struct TorqueCase {
  ForceMode mode;
  float expected;  // spin about z after one step, for 10 units about z
};

class TorqueModeTest : public RigidbodyTest, public ::testing::WithParamInterface<TorqueCase> {};

TEST_P(TorqueModeTest, OneStepGivesTheModesSpinAndThenNothingMore) {
  const ForceMode mode = GetParam().mode;
  Rigidbody* rb = Crate([mode](Rigidbody& b) { b.AddTorque({0, 0, 10}, mode); });
  Step();
  EXPECT_NEAR(rb->angularVelocity().z, GetParam().expected, 0.02f * GetParam().expected);
  const float after = rb->angularVelocity().z;
  Step(3);
  EXPECT_NEAR(rb->angularVelocity().z, after, 1e-4f);
  EXPECT_NEAR(rb->angularVelocity().x, 0, 1e-5f);
  EXPECT_NEAR(rb->velocity().x, 0, 1e-5f) << "a torque does not push";
}

INSTANTIATE_TEST_SUITE_P(Modes, TorqueModeTest,
                         ::testing::Values(TorqueCase{ForceMode::Force, 10 * kStep / kInertia},
                                           TorqueCase{ForceMode::Acceleration, 10 * kStep},
                                           TorqueCase{ForceMode::Impulse, 10 / kInertia},
                                           TorqueCase{ForceMode::VelocityChange, 10}));

TEST_F(RigidbodyTest, AForceOffTheCentrePushesAndTurns) {
  // An impulse up, 1 m to the right of the centre: up by J/m, and about +z by
  // (r x J) / I.
  Rigidbody* rb = Crate([](Rigidbody& b) {
    b.AddForceAtPosition({0, 10, 0}, b.worldCenterOfMass() + Vec3(1, 0, 0), ForceMode::Impulse);
  });
  Step();
  EXPECT_NEAR(rb->velocity().y, 10 / kMass, 1e-4f);
  EXPECT_NEAR(rb->angularVelocity().z, 10 / kInertia, 0.02f * 10 / kInertia);
  // Through the centre it only pushes.
  Rigidbody* other = Body("Other", {10, 5, 0}, {1, 1, 1}, kMass, false);
  other->gameObject()->AddComponent<ActOnce>()->act = [](Rigidbody& b) {
    b.AddForceAtPosition({0, 10, 0}, b.worldCenterOfMass(), ForceMode::Impulse);
  };
  Step();
  EXPECT_NEAR(other->velocity().y, 10 / kMass, 1e-4f);
  EXPECT_NEAR(glm::length(other->angularVelocity()), 0, 1e-5f);
}

TEST_F(RigidbodyTest, AngularDragSlowsASpinStepByStep) {
  Rigidbody* rb = Body("Spinner", {0, 5, 0}, {1, 1, 1}, kMass, false);
  rb->SetAngularVelocity({0, 2, 0});
  rb->SetAngularDrag(0.5f);
  Step(10);
  // Each step keeps (1 - drag * dt) of the spin.
  EXPECT_NEAR(rb->angularVelocity().y, 2 * std::pow(1 - 0.5f * kStep, 10.0f), 1e-4f);
  rb->SetAngularDrag(-1);  // no negative drag
  EXPECT_EQ(rb->angularDrag(), 0);
}

TEST_F(RigidbodyTest, FrozenAxesStayPut) {
  // Frozen: height under gravity, spin about x. Free: the push along x, spin about z.
  Rigidbody* rb = Body("Crate", {0, 5, 0}, {1, 1, 1}, kMass, true);
  rb->SetAngularDrag(0);
  rb->SetFreezePosition(1, true);
  rb->SetFreezeRotation(0, true);
  rb->SetFreezePosition(7, true);  // not an axis: ignored
  rb->gameObject()->AddComponent<ActOnce>()->act = [](Rigidbody& b) {
    b.AddForce({4, 0, 0}, ForceMode::VelocityChange);
    b.AddTorque({3, 0, 3}, ForceMode::VelocityChange);
  };
  Step(10);
  EXPECT_NEAR(rb->transform().position().y, 5, 1e-5f);
  EXPECT_NEAR(rb->velocity().x, 4, 1e-4f);
  EXPECT_NEAR(rb->angularVelocity().x, 0, 1e-5f);
  EXPECT_NEAR(rb->angularVelocity().z, 3, 1e-3f);
  EXPECT_TRUE(rb->freezePosition(1));
  EXPECT_FALSE(rb->freezePosition(0));
}

// Adds one force in its first physics step, nothing after.
class PushOnce : public Component {
 public:
  Vec3 force{0, 0, 0};
  ForceMode mode = ForceMode::Force;
  bool done = false;
  void FixedUpdate() override {
    if (done) return;
    done = true;
    GetComponent<Rigidbody>()->AddForce(force, mode);
  }
};

class BodiesTest : public PhysicsFixture {};

struct ForceCase {
  ForceMode mode;
  float expected;  // velocity x after one step, for 10 units on a 2 kg body
};

class ForceModeTest : public PhysicsFixture, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModeTest, OneStepGivesTheModesVelocityChangeAndThenNothingMore) {
  Rigidbody* rb = Body("Crate", {0, 5, 0}, {1, 1, 1}, 2, false);
  auto* push = rb->gameObject()->AddComponent<PushOnce>();
  push->force = {10, 0, 0};
  push->mode = GetParam().mode;
  Step();
  EXPECT_NEAR(rb->velocity().x, GetParam().expected, 1e-5);
  EXPECT_NEAR(rb->transform().position().x, GetParam().expected * kStep, 1e-5);
  Step(3);
  EXPECT_NEAR(rb->velocity().x, GetParam().expected, 1e-5);
  EXPECT_NEAR(rb->velocity().y, 0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Modes, ForceModeTest,
                         ::testing::Values(ForceCase{ForceMode::Force, 10 * kStep / 2},
                                           ForceCase{ForceMode::Acceleration, 10 * kStep},
                                           ForceCase{ForceMode::Impulse, 10.0f / 2},
                                           ForceCase{ForceMode::VelocityChange, 10}));

TEST_F(BodiesTest, ForceCalledEveryStepActsAsAContinuousForce) {
  // The lift surfaces: 25 steps of (0, 2000, 0) on 100 kg lift it by 25 * 0.4 m/s.
  Rigidbody* rb = Body("Car", {0, 5, 0}, {1, 1, 1}, 100, false);
  class Lift : public Component {
   public:
    int left = 25;
    void FixedUpdate() override {
      if (left-- > 0) GetComponent<Rigidbody>()->AddForce({0, 2000, 0});
    }
  };
  rb->gameObject()->AddComponent<Lift>();
  Step(30);
  EXPECT_NEAR(rb->velocity().y, 25 * 2000 * kStep / 100, 1e-3);
}

struct FlagCase {
  bool gravity;
  bool kinematic;
  bool falls;
};

class FlagTest : public PhysicsFixture, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagTest, OnlyDynamicBodiesWithGravityFall) {
  Rigidbody* rb = Body("Crate", {0, 10, 0}, {1, 1, 1}, 1, GetParam().gravity);
  rb->SetKinematic(GetParam().kinematic);
  Step(50);
  if (GetParam().falls) {
    // Semi-implicit Euler: 50 steps of g * dt.
    EXPECT_NEAR(rb->velocity().y, -9.81f, 1e-3);
    EXPECT_NEAR(rb->transform().position().y, 10 - 9.81f * kStep * kStep * 50 * 51 / 2, 1e-3);
  } else {
    EXPECT_FLOAT_EQ(rb->transform().position().y, 10);
    EXPECT_NEAR(rb->velocity().y, 0, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, FlagTest,
                         ::testing::Values(FlagCase{true, false, true},
                                           FlagCase{false, false, false},
                                           FlagCase{true, true, false},
                                           FlagCase{false, true, false}));

TEST_F(BodiesTest, GravityTurnedOnAtRunTimeMakesABodyFall) {
  Rigidbody* rb = Body("Gears", {0, 10, 0}, {1, 1, 1}, 1, false);
  Step(10);
  EXPECT_FLOAT_EQ(rb->transform().position().y, 10);
  rb->SetUseGravity(true);
  Step(10);
  EXPECT_LT(rb->transform().position().y, 9.8f);
}

TEST_F(BodiesTest, SceneGravitySettingIsUsed) {
  scene.settings().gravity = {0, -2, 0};
  Rigidbody* rb = Body("Crate", {0, 10, 0}, {1, 1, 1});
  Step(50);
  EXPECT_NEAR(rb->velocity().y, -2, 1e-4);
}

TEST_F(BodiesTest, MovedKinematicBodyCarriesItsColliderAndPushesADynamicBody) {
  Rigidbody* pusher = Body("Pusher", {0, 0.5f, 0}, {1, 1, 1}, 1, false);
  pusher->SetKinematic(true);
  Rigidbody* crate = Body("Crate", {0, 0.5f, 2}, {1, 1, 1}, 1, false);
  for (int i = 0; i < 50; ++i) {
    pusher->transform().SetPosition({0, 0.5f, 0.05f * static_cast<float>(i + 1)});
    Step();
  }
  // The pusher went 2.5 forward; the crate was pushed ahead of it.
  EXPECT_FLOAT_EQ(pusher->transform().position().z, 2.5f);
  EXPECT_GT(crate->transform().position().z, 3.0f);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 5, 2.2f}, {0, -1, 0}, 10, Physics::AllLayers(), &hit));
  EXPECT_EQ(hit.collider->gameObject()->name(), "Pusher");
}

TEST_F(BodiesTest, MovePositionReachesTheTargetEveryStepOnTheGround) {
  Box("Ground", {0, -0.5f, 50}, {10, 1, 200});
  Rigidbody* car = Body("Car", {0, 0.5f, 0}, {1, 1, 2}, 1000);
  car->gameObject()->AddComponent<Drive>();
  Step(10);  // settles on the ground while driving
  const float z0 = car->transform().position().z;
  Step(50);
  // 50 steps of 0.4: friction with the ground takes nothing from the move.
  EXPECT_NEAR(car->transform().position().z - z0, 20, 1e-3);
  EXPECT_NEAR(car->transform().position().y, 0.5f, 0.02f);
  // The drive is not the body's own velocity.
  EXPECT_NEAR(car->velocity().z, 0, 1e-3);
}

TEST_F(BodiesTest, MovePositionIsBlockedByAWallAndDoesNotBounceBack) {
  Box("Ground", {0, -0.5f, 0}, {10, 1, 40});
  GameObject* wall = Box("Wall", {0, 1, 10.5f}, {10, 2, 1}, nullptr, false, "Fence");
  GameObject* gate = Box("Gate", {0, 1, 5}, {10, 2, 0.2f}, nullptr, true, "AddSpeed");
  Rigidbody* car = Body("Car", {0, 0.5f, 0}, {1, 1, 2}, 1000);
  car->gameObject()->AddComponent<Drive>();
  Listen(car->gameObject());
  Listen(wall);
  Listen(gate);
  Step(100);  // 2 s: unblocked it would be at z = 40
  const float front = car->transform().position().z + 1;
  EXPECT_LT(front, 10.02f);
  EXPECT_GT(front, 9.9f);
  EXPECT_NEAR(car->velocity().z, 0, 0.5f);
  // Contacts on the way and at the wall, on both sides.
  EXPECT_EQ(Lines("Car trigger-enter Gate:AddSpeed").size(), 1u);
  EXPECT_EQ(Lines("Gate trigger-enter Car:").size(), 1u);
  EXPECT_EQ(Lines("Car collision-enter Wall:Fence").size(), 1u);
  EXPECT_EQ(Lines("Wall collision-enter Car:").size(), 1u);
  EXPECT_GE(Lines("Car collision-stay Wall:Fence").size(), 10u);
  // Driving stops: the car rests at the wall without flying back.
  car->gameObject()->GetComponent<Drive>()->SetEnabled(false);
  Step(25);
  EXPECT_GT(car->transform().position().z + 1, 9.8f);
}

TEST_F(BodiesTest, ABodyBelowADrivenBodyRidesAlongUntilItIsThrownLoose) {
  // The cutter gears: a body of their own under the car, first a weightless
  // trigger, then knocked loose.
  Box("Ground", {0, -0.5f, 0}, {10, 1, 100});
  Rigidbody* car = Body("Car", {0, 0.5f, 0}, {1, 1, 2}, 1000);
  car->gameObject()->AddComponent<Drive>();
  GameObject* gears =
      Box("Gears", {0, 0.2f, 1.5f}, {1, 0.4f, 0.5f}, car->gameObject(), true, "CarCut");
  auto* gearsBody = gears->AddComponent<Rigidbody>();
  gearsBody->SetUseGravity(false);
  Step(25);
  EXPECT_NEAR(car->transform().position().z, 10, 1e-3);
  EXPECT_NEAR(glm::distance(gears->transform().localPosition(), Vec3(0, 0.2f, 1.5f)), 0, 1e-3);
  EXPECT_EQ(gears->GetComponent<BoxCollider>()->attachedRigidbody(), gearsBody);

  car->gameObject()->GetComponent<Drive>()->SetEnabled(false);
  gears->GetComponent<BoxCollider>()->SetTrigger(false);
  gearsBody->SetUseGravity(true);
  const float z0 = gears->transform().position().z;
  gearsBody->AddForce({0, 60, 72});  // one step: up 1.2 m/s, ahead 1.44 m/s
  Step();
  EXPECT_NEAR(gearsBody->velocity().y, 1.2f - 9.81f * kStep, 0.05f);
  Step(50);
  // Thrown up and ahead, it flies off the standing car and lies on the ground.
  EXPECT_GT(gears->transform().position().z, z0 + 0.5f);
  EXPECT_NEAR(gears->transform().position().y, 0.2f, 0.05f);
  EXPECT_NEAR(car->transform().position().z, 10, 0.05f);
}

TEST_F(BodiesTest, SteeringIntoASlopedSideFenceReportsTheContact) {
  // The track descends 10 per 60; its side fences lean with it.
  const Quat slope = EulerDegrees(9.4623f, 0, 0);
  GameObject* ground = Box("Ground", {0, 0, 30}, {22, 1, 61});
  ground->transform().SetRotation(slope);
  GameObject* fence = Box("FenceR", {10, 0.5f, 30}, {0.3f, 1.2f, 60.9f}, nullptr, false, "Fence");
  fence->transform().SetRotation(slope);
  Rigidbody* car = Body("Car", {0, 5.8f, 2}, {1.6f, 1, 2.2f}, 200);  // on the slope at z = 2
  car->SetDrag(0.1f);
  for (int axis = 0; axis < 3; ++axis) car->SetFreezeRotation(axis, true);
  car->gameObject()->AddComponent<Drive>()->velocity = {3.5f, 0, 10};
  Listen(car->gameObject());
  Step(200);
  EXPECT_EQ(Lines("Car collision-enter FenceR:Fence").size(), 1u);
  EXPECT_LT(car->transform().position().x, 10 - 0.15f - 0.8f + 0.05f);
}

TEST_F(BodiesTest, ADrivenBodyDoesNotGatherSpeedDownTheSlope) {
  GameObject* ground = Box("Ground", {0, 0, 60}, {22, 1, 130});
  ground->transform().SetRotation(EulerDegrees(9.4623f, 0, 0));
  Rigidbody* car = Body("Car", {0, 10.6f, 2}, {1.6f, 1, 2.2f}, 200);  // on the slope at z = 2
  for (int axis = 0; axis < 3; ++axis) car->SetFreezeRotation(axis, true);
  car->gameObject()->AddComponent<Drive>();
  Step(25);
  const float z0 = car->transform().position().z;
  Step(100);
  // 100 steps of 0.4: the slope adds nothing to the drive, and the car stays on it.
  EXPECT_NEAR(car->transform().position().z - z0, 40, 0.05f);
  EXPECT_LT(std::fabs(car->velocity().z), 0.5f);
  RaycastHit hit;
  ASSERT_TRUE(
      Physics::Raycast(car->transform().position(), {0, -1, 0}, 5, Physics::AllLayers(), &hit));
  EXPECT_LT(hit.distance, 0.5f + 1.1f * 0.1667f + 0.03f);  // resting on its front edge
}

TEST_F(BodiesTest, MoveRotationTurnsTheBody) {
  Rigidbody* rb = Body("Car", {0, 5, 0}, {1, 1, 2}, 1, false);
  const Quat target = EulerDegrees(0, 30, 0);
  rb->MoveRotation(target);
  Step();
  EXPECT_LT(AngleDegrees(rb->transform().rotation(), target), 0.01f);
}

TEST_F(BodiesTest, CentreOfMassMovedAtRunTimeTipsABoxOver) {
  Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
  Rigidbody* rb = Body("Block", {0, 0.5f, 0}, {1, 1, 1}, 10);
  EXPECT_NEAR(glm::length(rb->centerOfMass()), 0, 1e-6);
  Step(50);
  EXPECT_LT(AngleDegrees(rb->transform().rotation(), Quat(1, 0, 0, 0)), 0.5f);
  const Vec3 before = rb->transform().position();
  rb->SetCenterOfMass({1.5f, 0, 0});  // beyond the +x edge of its footprint
  EXPECT_EQ(rb->centerOfMass(), Vec3(1.5f, 0, 0));
  EXPECT_NEAR(glm::distance(rb->worldCenterOfMass(), before + Vec3(1.5f, 0, 0)), 0, 1e-5);
  // Setting it leaves the object where it is.
  EXPECT_EQ(rb->transform().position(), before);
  Step(50);
  // It falls over toward +x: a turn about -z.
  const Vec3 up = rb->transform().rotation() * Vec3(0, 1, 0);
  EXPECT_GT(up.x, 0.3f);
}

TEST_F(BodiesTest, AutomaticCentreOfMassFollowsTheSolidColliders) {
  GameObject* root = scene.CreateObject("Car");
  auto* rb = root->AddComponent<Rigidbody>();
  rb->SetUseGravity(false);
  Box("Front", {0, 0, 2}, {1, 1, 1}, root);
  Box("Back", {0, 0, -1}, {1, 1, 1}, root);
  Box("Sensor", {0, 0, 10}, {5, 5, 5}, root, true);  // triggers weigh nothing
  EXPECT_NEAR(glm::distance(rb->centerOfMass(), Vec3(0, 0, 0.5f)), 0, 1e-5);
}

}  // namespace
}  // namespace swathe::test
