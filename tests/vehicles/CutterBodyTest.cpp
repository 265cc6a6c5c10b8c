// CutterBody knocks the gears loose: the box turns solid, the body turns
// dynamic and falls, and takes a throw of (a, 1, -1.2) x k for one step, with
// a and k drawn from the race's random source in that order (replays rely on
// it). Every call throws again. The player's crash goes through it.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/Random.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/scene/Scene.hpp"
#include "vehicles/CutterBody.hpp"

namespace swathe {
namespace {

constexpr float kStep = 0.02f;
constexpr float kMass = 0.25f;

TEST(CutterBodyTest, EachCallThrowsTheGearsWithTheNextTwoDrawsOfTheRace) {
  Scene scene;
  SceneSettings s;
  s.physicsStep = kStep;
  s.gravity = Vec3(0);  // the velocity is the throw alone
  scene.ApplySettings(s);
  scene.AddSystem<PhysicsWorld>(scene);
  GameObject* gears = scene.CreateObject("Gears");
  auto* box = gears->AddComponent<BoxCollider>();
  box->SetTrigger(true);
  auto* body = gears->AddComponent<Rigidbody>();
  body->SetMass(kMass);
  body->SetKinematic(true);
  body->SetUseGravity(false);
  auto* cutter = scene.CreateObject("Cutter")->AddComponent<CutterBody>();
  cutter->gears = gears;
  scene.Frame(kStep);
  EXPECT_FALSE(cutter->isDamage);

  // The draws the component must make, in its order.
  Random::InitState(9);
  int a[2], k[2];
  for (int i = 0; i < 2; ++i) {
    a[i] = Random::Range(-2, 2);
    k[i] = Random::Range(50, 120);
  }
  Random::InitState(9);
  Vec3 want(0);
  for (int i = 0; i < 2; ++i) {
    cutter->SetCarCutOver();
    scene.Frame(kStep);
    want += Vec3(static_cast<float>(a[i]), 1, -1.2f) * static_cast<float>(k[i]) * kStep / kMass;
    EXPECT_TRUE(cutter->isDamage);
    EXPECT_FALSE(box->isTrigger());
    EXPECT_FALSE(body->isKinematic());
    EXPECT_TRUE(body->useGravity());
    const Vec3 v = body->velocity();
    EXPECT_NEAR(v.x, want.x, 1e-3f) << "throw " << i + 1;
    EXPECT_NEAR(v.y, want.y, 1e-3f) << "throw " << i + 1;
    EXPECT_NEAR(v.z, want.z, 1e-3f) << "throw " << i + 1;
  }
}

TEST(CutterBodyTest, NoGearsStillMarksTheCutterDamagedAndDrawsNothing) {
  Scene scene;
  auto* cutter = scene.CreateObject("Cutter")->AddComponent<CutterBody>();
  scene.Frame(1.0 / 60);
  Random::InitState(4);
  const uint32_t next = Random::NextU32();
  Random::InitState(4);
  cutter->SetCarCutOver();
  EXPECT_TRUE(cutter->isDamage);
  EXPECT_EQ(Random::NextU32(), next);
}

}  // namespace
}  // namespace swathe
