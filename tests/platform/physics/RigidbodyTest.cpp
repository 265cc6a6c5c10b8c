// The turning side of a body: torque in its four modes, a force off the
// centre of mass, angular velocity and drag, and frozen axes.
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

}  // namespace
}  // namespace swathe::test
