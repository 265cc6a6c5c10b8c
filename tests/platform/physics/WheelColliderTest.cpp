// WheelCollider on real Bullet: a 1000 kg box on four wheels over a static ground.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PhysicsTestSupport.hpp"
#include "platform/physics/WheelCollider.hpp"

namespace swathe::test {
namespace {

constexpr float kMass = 1000;
constexpr float kGravity = 9.81f;

class WheelFixture : public PhysicsFixture {
 protected:
  // Ground top at y = 0; the car's mounts 0.6 above it, so at rest the wheels
  // (radius 0.4, travel 0.3) press the springs a little.
  void SetUp() override { ground = Box("Ground", {0, -0.5f, 0}, {200, 1, 400}); }

  Rigidbody* Car(const Vec3& at = {0, 0.6f, 0}) {
    Rigidbody* rb = Body("Car", at + Vec3(0, 0.3f, 0), {1.6f, 0.4f, 3.0f}, kMass);
    car = rb->gameObject();
    // The box sits above the mounts; the object's origin is the box centre.
    const Vec3 mounts[4] = {
        {-0.8f, -0.3f, 1.2f}, {0.8f, -0.3f, 1.2f}, {-0.8f, -0.3f, -1.2f}, {0.8f, -0.3f, -1.2f}};
    wheels.clear();
    for (const Vec3& m : mounts) {
      GameObject* g = scene.CreateObject("Wheel", car);
      g->transform().SetLocalPosition(m);
      auto* w = g->AddComponent<WheelCollider>();
      w->radius = 0.4f;
      w->suspensionDistance = 0.3f;
      w->spring = 35000;
      w->damper = 4500;
      wheels.push_back(w);
    }
    return rb;
  }

  void Each(const std::function<void(WheelCollider&)>& f) {
    for (WheelCollider* w : wheels) f(*w);
  }

  float Heading() const {
    const Vec3 f = car->transform().rotation() * Vec3(0, 0, 1);
    return std::atan2(f.x, f.z) * 57.29578f;
  }

  GameObject* ground = nullptr;
  GameObject* car = nullptr;
  std::vector<WheelCollider*> wheels;
};

TEST_F(WheelFixture, RestsOnItsSpringsWithTheGroundUnderEveryWheel) {
  Rigidbody* rb = Car();
  Step(150);
  // Four springs carry the weight: 35000 x = 1000 g / 4.
  const float expected = kMass * kGravity / 4 / 35000;
  for (WheelCollider* w : wheels) {
    WheelHit hit;
    ASSERT_TRUE(w->GetGroundHit(hit));
    EXPECT_NEAR(w->compression(), expected, 0.01f);
    EXPECT_NEAR(hit.force, kMass * kGravity / 4, 60);
    EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
    EXPECT_NEAR(hit.point.y, 0, 1e-3f);
    EXPECT_EQ(hit.collider, ground->GetComponent<BoxCollider>());
    EXPECT_NEAR(hit.forwardSlip, 0, 0.01f);
    Vec3 p;
    Quat q;
    w->GetWorldPose(p, q);
    EXPECT_NEAR(p.y, 0.4f, 2e-3f) << "the wheel's centre is one radius above the ground";
    EXPECT_EQ(w->attachedRigidbody(), rb);
  }
  EXPECT_LT(glm::length(rb->velocity()), 0.01f);
  EXPECT_EQ(world->wheelCount(), 4u);
}

TEST_F(WheelFixture, InTheAirTheHitIsEmptyAndTheWheelHangsAtFullTravel) {
  Car({0, 3, 0});
  Step(2);
  for (WheelCollider* w : wheels) {
    WheelHit hit;
    hit.normal = Vec3(1);
    EXPECT_FALSE(w->GetGroundHit(hit));
    EXPECT_EQ(hit.normal, Vec3(0));
    EXPECT_EQ(hit.collider, nullptr);
    Vec3 p;
    Quat q;
    w->GetWorldPose(p, q);
    Vec3 mount = w->transform().position();
    EXPECT_NEAR(mount.y - p.y, 0.3f, 1e-4f);
  }
  // Landing: the wheels find the ground again.
  Step(150);
  WheelHit hit;
  EXPECT_TRUE(wheels[0]->GetGroundHit(hit));
}

TEST_F(WheelFixture, MotorDrivesBrakeStopsSteerTurns) {
  Rigidbody* rb = Car();
  Step(60);
  Each([](WheelCollider& w) { w.motorTorque = 600; });
  Step(120);
  const float driven = rb->velocity().z;
  EXPECT_GT(driven, 3) << "forward is the body's +z";
  EXPECT_NEAR(rb->velocity().x, 0, 0.05f);
  EXPECT_GT(wheels[0]->rpm(), 0);

  // Front wheels steered right: the heading turns toward +x.
  wheels[0]->steerAngle = wheels[1]->steerAngle = 20;
  Step(60);
  EXPECT_GT(Heading(), 5);
  EXPECT_GT(rb->velocity().x, 0.3f);
  Vec3 p;
  Quat q;
  wheels[0]->GetWorldPose(p, q);
  const Vec3 axle = q * Vec3(1, 0, 0);
  const Vec3 bodyRight = car->transform().rotation() * Vec3(1, 0, 0);
  EXPECT_NEAR(std::acos(std::clamp(glm::dot(axle, bodyRight), -1.0f, 1.0f)) * 57.29578f, 20, 0.5f)
      << "the pose carries the steer";

  // A locked brake (the largest float) stops the car without throwing it.
  Each([](WheelCollider& w) {
    w.motorTorque = 0;
    w.brakeTorque = 3.4028235e38f;
  });
  Step(240);
  EXPECT_LT(glm::length(rb->velocity()), 0.05f);
  EXPECT_EQ(wheels[2]->rpm(), 0);
  EXPECT_TRUE(std::isfinite(car->transform().position().z));
}

TEST_F(WheelFixture, ForwardSlipGrowsWithTorquePastTheGrip) {
  Car();
  Step(100);
  struct Case {
    float torque;
    float minSlip, maxSlip;
  };
  // The grip is about 2450 N a wheel (load x friction 1); at 0.4 radius a
  // torque of 200 asks for 500 N, one of 4000 for 10000 N.
  const Case cases[] = {{0, -0.01f, 0.01f}, {200, 0.05f, 0.6f}, {4000, 2.5f, 6.0f}};
  for (const Case& c : cases) {
    Each([&](WheelCollider& w) { w.motorTorque = c.torque; });
    Step(1);
    WheelHit hit;
    ASSERT_TRUE(wheels[2]->GetGroundHit(hit));
    EXPECT_GE(hit.forwardSlip, c.minSlip) << c.torque;
    EXPECT_LE(hit.forwardSlip, c.maxSlip) << c.torque;
  }
  // Braking reads negative.
  Step(60);
  Each([](WheelCollider& w) {
    w.motorTorque = 0;
    w.brakeTorque = 2000;
  });
  Step(1);
  WheelHit hit;
  ASSERT_TRUE(wheels[2]->GetGroundHit(hit));
  EXPECT_LT(hit.forwardSlip, -0.5f);
}

TEST_F(WheelFixture, TriggersAndTheBodysOwnCollidersAreNotGround) {
  Car();
  // A crop-like trigger under the front left wheel, and a solid skid plate on
  // the car itself reaching below the rear mounts.
  Box("Crop", {-0.8f, 0.3f, 1.2f}, {0.5f, 0.6f, 0.5f}, nullptr, true);
  Box("Skid", {0, -0.35f, -1.2f}, {1.8f, 0.1f, 0.3f}, car);
  Step(150);
  for (WheelCollider* w : wheels) {
    WheelHit hit;
    ASSERT_TRUE(w->GetGroundHit(hit));
    EXPECT_EQ(hit.collider, ground->GetComponent<BoxCollider>());
  }
}

TEST_F(WheelFixture, TheGroundLeavingClearsTheHitsCollider) {
  Car();
  Step(30);
  WheelHit hit;
  ASSERT_TRUE(wheels[0]->GetGroundHit(hit));
  scene.Destroy(ground);
  Step(1);  // the ground goes at the end of this frame, after the wheels saw it
  wheels[0]->GetGroundHit(hit);
  EXPECT_EQ(hit.collider, nullptr);
  Step(1);
  EXPECT_FALSE(wheels[0]->GetGroundHit(hit));
}

TEST_F(WheelFixture, CentreOfMassIsTheBodysAndSettableWhileDriving) {
  Rigidbody* rb = Car();
  Step(30);
  EXPECT_NEAR(glm::length(rb->centerOfMass()), 0, 1e-5f) << "wheels add no mass";
  Each([](WheelCollider& w) { w.motorTorque = 400; });
  Step(30);
  const Vec3 before = car->transform().position();
  rb->SetCenterOfMass({0, -0.5f, 0});
  Step(1);
  EXPECT_EQ(rb->centerOfMass(), Vec3(0, -0.5f, 0));
  EXPECT_LT(glm::length(car->transform().position() - before), 0.3f) << "no jump";
  EXPECT_GT(rb->velocity().z, 0);
}

TEST_F(WheelFixture, BadSettingsAreRefused) {
  struct Case {
    void (*spoil)(WheelCollider&);
  };
  const Case cases[] = {{[](WheelCollider& w) { w.radius = 0; }},
                        {[](WheelCollider& w) { w.suspensionDistance = -0.1f; }},
                        {[](WheelCollider& w) { w.mass = 0; }},
                        {[](WheelCollider& w) { w.spring = -1; }},
                        {[](WheelCollider& w) { w.sidewaysFriction = NAN; }}};
  EXPECT_EQ(WheelCollider().CheckData(), "");
  for (const Case& c : cases) {
    WheelCollider w;
    c.spoil(w);
    EXPECT_NE(w.CheckData(), "");
  }
}

// Two identical runs with steering and torque give bit-identical poses.
struct WheelRun : WheelFixture {
  void TestBody() override {}
  std::vector<float> Go() {
    SetUp();
    Car();
    std::vector<float> out;
    for (int i = 0; i < 240; ++i) {
      for (WheelCollider* w : wheels) w->motorTorque = i < 120 ? 500.0f : 0.0f;
      wheels[0]->steerAngle = wheels[1]->steerAngle = i > 60 ? 15.0f : 0.0f;
      Step(1);
    }
    for (WheelCollider* w : wheels) {
      Vec3 p;
      Quat q;
      w->GetWorldPose(p, q);
      out.insert(out.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z, w->compression()});
    }
    return out;
  }
};

TEST(WheelDeterminism, TwoRunsGiveTheSamePoses) {
  const std::vector<float> first = WheelRun().Go();
  EXPECT_EQ(first, WheelRun().Go());
  EXPECT_GT(first[2], 1) << "the car went somewhere";
}

}  // namespace
}  // namespace swathe::test
