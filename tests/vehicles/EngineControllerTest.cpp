// EngineController on a real body on four real wheel colliders over real
// Bullet ground, stepped through the real frame loop.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/physics/Collider.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/scene/Scene.hpp"
#include "vehicles/EngineController.hpp"

namespace swathe {
namespace {

constexpr float kStep = 1.0f / 60;
constexpr float kMaxFloat = std::numeric_limits<float>::max();

class EngineControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneSettings s;
    s.physicsStep = kStep;
    scene.ApplySettings(s);
    scene.AddSystem<PhysicsWorld>(scene);
    GameObject* ground = scene.CreateObject("Ground");
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({400, 1, 800});

    car = scene.CreateObject("Car");
    car->transform().SetPosition({0, 0.9f, 0});
    car->AddComponent<BoxCollider>()->SetSize({1.6f, 0.4f, 3});
    rb = car->AddComponent<Rigidbody>();
    rb->SetMass(1000);
    const Vec3 mounts[4] = {
        {-0.8f, -0.3f, 1.2f}, {0.8f, -0.3f, 1.2f}, {-0.8f, -0.3f, -1.2f}, {0.8f, -0.3f, -1.2f}};
    engine = car->AddComponent<EngineController>();
    for (int i = 0; i < 4; ++i) {
      GameObject* g = scene.CreateObject("Wheel", car);
      g->transform().SetLocalPosition(mounts[i]);
      wheels[i] = g->AddComponent<WheelCollider>();
      wheels[i]->radius = 0.4f;
      GameObject* mesh = scene.CreateObject("Mesh", car);
      meshes[i] = mesh;
      engine->m_WheelColliders[i] = wheels[i];
      engine->m_WheelMeshes[i] = mesh;
    }
    engine->m_CentreOfMassOffset = {0, -0.2f, 0};
    engine->m_MaximumSteerAngle = 25;
    engine->m_FullTorqueOverAllWheels = 2000;
    engine->m_ReverseTorque = 500;
    engine->m_BrakeTorque = 3000;
    engine->m_Downforce = 100;
    Frames(30);  // set-up, and the wheels settle on the ground
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) scene.Frame(kStep);
  }
  // Heading in degrees about the up axis, the body turned there at once.
  void Face(float degrees) {
    car->transform().SetRotation(EulerDegrees(0, degrees, 0));
    rb->MoveRotation(EulerDegrees(0, degrees, 0));
  }
  float Brake(int i) const { return wheels[i]->brakeTorque; }
  float Motor(int i) const { return wheels[i]->motorTorque; }
  // The body at this many units per second along its heading.
  void Speed(float unitsPerSecond) { rb->SetVelocity(car->transform().forward() * unitsPerSecond); }

  Scene scene;
  GameObject* car = nullptr;
  Rigidbody* rb = nullptr;
  EngineController* engine = nullptr;
  WheelCollider* wheels[4] = {};
  GameObject* meshes[4] = {};
};

TEST_F(EngineControllerTest, SetUpPutsTheCentreOfMassAndTheStartingTorque) {
  EXPECT_EQ(rb->centerOfMass(), Vec3(0, -0.2f, 0));
  EXPECT_EQ(engine->m_MaxHandbrakeTorque, kMaxFloat);
  EXPECT_EQ(engine->m_CurrentTorque, 2000);
  EXPECT_EQ(engine->body(), rb);
  EXPECT_EQ(engine->MaxSpeed(), 200);
  EXPECT_FALSE(engine->Skidding());

  // Traction control takes its share off the start.
  GameObject* g = scene.CreateObject("Other");
  auto* tc = g->AddComponent<EngineController>();
  tc->m_FullTorqueOverAllWheels = 2000;
  tc->m_TractionControl = 0.25f;
  Frames(1);
  EXPECT_EQ(tc->m_CurrentTorque, 1500);
}

TEST_F(EngineControllerTest, InputsAreClampedAndStored) {
  struct Case {
    const char* what;
    float steering, accel, footbrake, handbrake;
    float steerAngle, accelInput, brakeInput;
  };
  const Case cases[] = {
      {"steering 2 is full right", 2, 0, 0, 0, 25, 0, 0},
      {"steering -3 is full left", -3, 0, 0, 0, -25, 0, 0},
      {"half steering", 0.5f, 0, 0, 0, 12.5f, 0, 0},
      {"accel above 1", 0, 1.7f, 0, 0, 0, 1, 0},
      {"accel below 0", 0, -1, 0, 0, 0, 0, 0},
      {"a foot brake of +0.5 brakes nothing", 0, 0, 0.5f, 0, 0, 0, 0},
      {"a foot brake of -0.5", 0, 0, -0.5f, 0, 0, 0, 0.5f},
      {"a foot brake below -1", 0, 0, -4, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    engine->Move(c.steering, c.accel, c.footbrake, c.handbrake);
    EXPECT_FLOAT_EQ(engine->CurrentSteerAngle(), c.steerAngle) << c.what;
    EXPECT_FLOAT_EQ(wheels[0]->steerAngle, c.steerAngle) << c.what;
    EXPECT_FLOAT_EQ(wheels[1]->steerAngle, c.steerAngle) << c.what;
    EXPECT_EQ(wheels[2]->steerAngle, 0) << c.what << ": the rear wheels never steer";
    EXPECT_FLOAT_EQ(engine->AccelInput(), c.accelInput) << c.what;
    EXPECT_FLOAT_EQ(engine->BrakeInput(), c.brakeInput) << c.what;
    if (c.footbrake > 0) {
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Brake(i), 0) << c.what;
        EXPECT_GE(Motor(i), 0) << c.what;
      }
    }
  }
}

TEST_F(EngineControllerTest, DriveModesShareTheTorque) {
  struct Case {
    EngineDriveType type;
    float motor[4];
  };
  // Full torque 2000 at accel 0.5.
  const Case cases[] = {{EngineDriveType::FrontWheelDrive, {500, 500, 0, 0}},
                        {EngineDriveType::BackWheelDrive, {0, 0, 500, 500}},
                        {EngineDriveType::FourWheelDrive, {250, 250, 250, 250}}};
  for (const Case& c : cases) {
    for (WheelCollider* w : wheels) w->motorTorque = 0;
    engine->m_CarDriveType = c.type;
    engine->m_CurrentTorque = 2000;
    engine->Move(0, 0.5f, 0, 0);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(Motor(i), c.motor[i]) << static_cast<int>(c.type);
  }
}

TEST_F(EngineControllerTest, FootBrakeBrakesForwardsAndReversesOtherwise) {
  struct Case {
    const char* what;
    float speed;  // units per second along the heading (negative: backwards)
    float footbrake;
    float brake, motor;  // what every wheel gets
  };
  const Case cases[] = {
      {"moving forwards fast: the brakes", 10, -1, 3000, 0},
      {"half a brake", 10, -0.5f, 1500, 0},
      {"slower than 5 mph: reverse", 2, -1, 0, -500},
      {"rolling backwards: reverse", -10, -0.5f, 0, -250},
  };
  for (const Case& c : cases) {
    Speed(c.speed);
    engine->Move(0, 0, c.footbrake, 0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(Brake(i), c.brake) << c.what;
      EXPECT_FLOAT_EQ(Motor(i), c.motor) << c.what;
    }
  }
  // No foot brake while slow leaves the wheels' brakes as they were.
  for (WheelCollider* w : wheels) w->brakeTorque = 7;
  Speed(1);
  engine->Move(0, 1, 0, 0);
  EXPECT_EQ(Brake(3), 7);
}

TEST_F(EngineControllerTest, HandbrakeHoldsEveryWheelUntilLetGo) {
  Speed(10);
  engine->Move(0, 0, -1, 0.1f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Brake(i), kMaxFloat);
  EXPECT_TRUE(engine->braketorque);
  // Let go while the foot brake asks for 3000: the release comes after the drive.
  Speed(10);
  engine->Move(0, 0, -1, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Brake(i), 0);
  EXPECT_FALSE(engine->braketorque);
  // Afterwards the drive's brakes stand again.
  Speed(10);
  engine->Move(0, 0, -1, 0);
  EXPECT_EQ(Brake(0), 3000);

  // The handbrake on real wheels stops the car.
  Speed(10);
  for (int i = 0; i < 120; ++i) {
    engine->Move(0, 0, 0, 1);
    Frames(1);
  }
  EXPECT_LT(glm::length(rb->velocity()), 0.1f);
}

TEST_F(EngineControllerTest, SpeedCapInMphAndKph) {
  struct Case {
    SpeedType unit;
    float top, speed, expected;
  };
  const Case cases[] = {
      {SpeedType::KPH, 100, 30, 27.777779f},  // 108 km/h slowed to 100
      {SpeedType::KPH, 100, 20, 20},          // 72 km/h is under the cap
      {SpeedType::MPH, 50, 30, 22.352080f},   // 67 mph slowed to 50
      {SpeedType::MPH, 200, 80, 80},          // 179 mph is under the default cap
  };
  for (const Case& c : cases) {
    engine->m_SpeedType = c.unit;
    engine->m_Topspeed = c.top;
    const Vec3 dir = glm::normalize(Vec3(0.3f, 0, 1));
    rb->SetVelocity(dir * c.speed);
    engine->Move(0, 0, 0, 0);
    EXPECT_NEAR(glm::length(rb->velocity()), c.expected, 1e-3f);
    EXPECT_NEAR(glm::dot(glm::normalize(rb->velocity()), dir), 1, 1e-6f) << "same direction";
  }
}

TEST_F(EngineControllerTest, GearsShiftOneAtATime) {
  struct Case {
    const char* what;
    int gear;
    float speed;  // units per second
    int expected;
  };
  // Defaults: MPH, top speed 200, five gears: each gear is 40 mph wide.
  const Case cases[] = {
      {"20 u/s (44.7 mph) in gear 0 shifts up", 0, 20, 1},
      {"8 u/s (17.9 mph) in gear 1 shifts down", 1, 8, 0},
      {"a standstill in gear 4 comes down one gear only", 4, 0, 3},
      {"full speed in gear 0 goes up one gear only", 0, 89, 1},
      {"top gear stays at full speed", 4, 89, 4},
      {"inside the gear's band stays", 2, 40, 2},
  };
  for (const Case& c : cases) {
    engine->m_GearNum = c.gear;
    Speed(c.speed);
    engine->Move(0, 0, 0, 0);
    EXPECT_EQ(engine->m_GearNum, c.expected) << c.what;
  }
}

TEST_F(EngineControllerTest, RevsRunThroughEachGearsRange) {
  struct Case {
    int gear;
    float share;  // speed over top speed, inside the gear
    float revs;
  };
  // m_RevRangeBoundary 1: gear 0 from 0 to 1, gear 2 from 0.64 to 1.
  const Case cases[] = {{0, 0.0f, 0.0f},
                        {0, 0.1f, 0.5f},
                        {0, 0.1999f, 1.0f},
                        {2, 0.4001f, 0.64f},
                        {2, 0.5999f, 1.0f}};
  for (const Case& c : cases) {
    engine->m_GearNum = c.gear;
    engine->m_GearFactor = 0;
    // The gear factor eases toward its target at 5 per second.
    for (int i = 0; i < 200; ++i) {
      Speed(c.share * 200 / EngineController::kMphPerUnit);
      engine->Move(0, 0, 0, 0);
    }
    EXPECT_EQ(engine->m_GearNum, c.gear);
    EXPECT_NEAR(engine->Revs(), c.revs, 2e-3f) << c.gear << " " << c.share;
  }
  // One Move moves the factor by a twelfth of the way (dt 1/60 x 5).
  engine->m_GearNum = 0;
  engine->m_GearFactor = 0;
  Speed(0.2f * 200 / EngineController::kMphPerUnit * 0.999f);
  engine->Move(0, 0, 0, 0);
  EXPECT_NEAR(engine->m_GearFactor, 0.999f / 12, 1e-3f);
}

TEST_F(EngineControllerTest, SteerHelpTurnsTheVelocityWithSmallHeadingChanges) {
  engine->m_SteerHelper = 0.5f;
  struct Case {
    const char* what;
    float from, to;  // headings, degrees
    float turned;    // degrees the velocity turns
  };
  const Case cases[] = {
      {"6 degrees right: half of it", 20, 26, 3},
      {"4 degrees left", 50, 46, -2},
      {"10 degrees is too much", 20, 30, 0},
      {"358 to 3 across the wrap is not applied", 358, 3, 0},
  };
  for (const Case& c : cases) {
    Face(c.from);
    Frames(1);
    engine->m_OldRotation = ToEulerDegrees(car->transform().rotation()).y;
    Face(c.to);
    Frames(1);
    const Vec3 v0(0, 0, 10);
    rb->SetVelocity(v0);
    engine->Move(0, 0, 0, 0);
    const Vec3 v = rb->velocity();
    EXPECT_NEAR(std::atan2(v.x, v.z) * 57.29578f, c.turned, 0.05f) << c.what;
    EXPECT_NEAR(engine->m_OldRotation, ToEulerDegrees(car->transform().rotation()).y, 1e-4f)
        << c.what;
  }
}

TEST_F(EngineControllerTest, WithAWheelInTheAirNeitherVelocityNorOldHeadingChange) {
  engine->m_SteerHelper = 1;
  engine->m_OldRotation = 2;
  // The rear right wheel's mount lifted far above its reach.
  wheels[3]->transform().SetLocalPosition({0.8f, 3, -1.2f});
  Face(5);
  Frames(1);
  WheelHit hit;
  ASSERT_FALSE(wheels[3]->GetGroundHit(hit));
  ASSERT_TRUE(wheels[0]->GetGroundHit(hit));
  rb->SetVelocity({0, 0, 10});
  engine->Move(0, 0, 0, 0);
  EXPECT_EQ(rb->velocity(), Vec3(0, 0, 10));
  EXPECT_EQ(engine->m_OldRotation, 2);
}

TEST_F(EngineControllerTest, DownforceGrowsWithSpeed) {
  // High in the air with gravity off: only the downforce moves the body down.
  rb->SetUseGravity(false);
  car->transform().SetPosition({0, 50, 0});
  Frames(1);
  rb->SetVelocity({0, 0, 10});
  engine->Move(0, 0, 0, 0);
  Frames(1);
  // 100 x 10 newtons for one step on 1000 kg.
  EXPECT_NEAR(rb->velocity().y, -100.0f * 10 / 1000 * kStep, 1e-4f);
}

TEST_F(EngineControllerTest, TractionControlCutsTorqueWhileTheDrivenWheelsSlip) {
  engine->m_TractionControl = 1;
  engine->m_SlipLimit = 0.8f;
  engine->m_FullTorqueOverAllWheels = 40000;  // far more than the grip
  engine->m_CurrentTorque = 40000;
  engine->Move(0, 1, 0, 0);
  Frames(1);
  WheelHit hit;
  ASSERT_TRUE(wheels[2]->GetGroundHit(hit));
  ASSERT_GE(hit.forwardSlip, 0.8f);
  // Four driven wheels all slipping: 10 x 1 off for each.
  engine->Move(0, 1, 0, 0);
  EXPECT_FLOAT_EQ(engine->m_CurrentTorque, 40000 - 40);
  // Rolling freely (no slip) the torque grows back, never past the full torque.
  for (WheelCollider* w : wheels) w->motorTorque = 0;
  engine->m_CurrentTorque = 39990;
  Frames(1);
  ASSERT_TRUE(wheels[2]->GetGroundHit(hit));
  ASSERT_LT(hit.forwardSlip, 0.8f);
  engine->Move(0, 0, 0, 0);
  EXPECT_FLOAT_EQ(engine->m_CurrentTorque, 40000);

  // Only the driven wheels count: front drive reads wheels 0 and 1.
  engine->m_CarDriveType = EngineDriveType::FrontWheelDrive;
  engine->m_CurrentTorque = 1000;
  engine->Move(0, 0, 0, 0);
  EXPECT_FLOAT_EQ(engine->m_CurrentTorque, 1020);
}

TEST_F(EngineControllerTest, WheelMeshesFollowTheirColliders) {
  wheels[0]->steerAngle = 20;
  Frames(1);
  engine->Move(0.8f, 0, 0, 0);
  for (int i = 0; i < 4; ++i) {
    Vec3 p;
    Quat q;
    wheels[i]->GetWorldPose(p, q);
    EXPECT_LT(glm::length(meshes[i]->transform().position() - p), 1e-4f);
  }
  // Moved before the steer of this Move: the mesh shows last step's 20 degrees.
  const Vec3 axle = meshes[0]->transform().rotation() * Vec3(1, 0, 0);
  EXPECT_NEAR(std::asin(-axle.z) * 57.29578f, 20, 0.5f);
}

TEST_F(EngineControllerTest, DrivesOffAndTopsOutUnderTheCap) {
  engine->m_SpeedType = SpeedType::KPH;
  engine->m_Topspeed = 72;  // 20 units per second
  for (int i = 0; i < 60 * 8; ++i) {
    engine->Move(0, 1, 0, 0);
    Frames(1);
  }
  EXPECT_NEAR(glm::length(rb->velocity()), 20, 0.3f);
  EXPECT_GT(engine->m_GearNum, 2);
  EXPECT_GT(engine->Revs(), 0.5f);
  EXPECT_NEAR(car->transform().position().x, 0, 0.05f) << "straight on";
}

}  // namespace
}  // namespace swathe
