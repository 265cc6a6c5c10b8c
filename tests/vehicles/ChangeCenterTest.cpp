// ChangeCenter keeps the body's centre of mass on its marker: a marker moved at
// run time moves the centre in the next frame, and a free body balanced on a
// ridge tips toward whichever side the marker went.
#include <gtest/gtest.h>

#include "platform/physics/Collider.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/scene/Scene.hpp"
#include "vehicles/ChangeCenter.hpp"

namespace swathe {
namespace {

constexpr float kStep = 0.02f;

struct Plank {
  explicit Plank(Scene& scene) {
    SceneSettings s;
    s.physicsStep = kStep;
    scene.ApplySettings(s);
    scene.AddSystem<PhysicsWorld>(scene);
    // A narrow ridge, and a plank lying across it, balanced on its middle.
    GameObject* ridge = scene.CreateObject("Ridge");
    ridge->transform().SetPosition({0, -0.5f, 0});
    ridge->AddComponent<BoxCollider>()->SetSize({0.1f, 1, 2});
    object = scene.CreateObject("Plank");
    object->transform().SetPosition({0, 0.05f, 0});
    object->AddComponent<BoxCollider>()->SetSize({4, 0.1f, 0.6f});
    body = object->AddComponent<Rigidbody>();
    body->SetMass(10);
    marker = scene.CreateObject("CenterOfMass", object);
    auto* centre = object->AddComponent<ChangeCenter>();
    centre->tf = marker;
  }
  // How far the plank's +x end has dropped below its middle.
  float RightEndDrop() const { return -(object->transform().rotation() * Vec3(2, 0, 0)).y; }
  GameObject* object;
  GameObject* marker;
  Rigidbody* body;
};

TEST(ChangeCenterTest, AMovedMarkerMovesTheCentreInTheNextFrame) {
  Scene scene;
  Plank plank(scene);
  scene.Frame(kStep);
  EXPECT_NEAR(glm::distance(plank.body->centerOfMass(), Vec3(0)), 0, 1e-5f);
  plank.marker->transform().SetLocalPosition({0.8f, 0.02f, -0.1f});
  EXPECT_NEAR(glm::distance(plank.body->centerOfMass(), Vec3(0)), 0, 1e-5f) << "too early";
  scene.Frame(kStep);
  EXPECT_NEAR(glm::distance(plank.body->centerOfMass(), Vec3(0.8f, 0.02f, -0.1f)), 0, 1e-6f);
}

TEST(ChangeCenterTest, ABalancedBodyTipsTowardTheMarker) {
  for (float side : {1.0f, -1.0f}) {
    Scene scene;
    Plank plank(scene);
    for (int i = 0; i < 25; ++i) scene.Frame(kStep);
    EXPECT_NEAR(plank.RightEndDrop(), 0, 0.01f) << "balanced while the marker is in the middle";
    plank.marker->transform().SetLocalPosition({0.6f * side, 0, 0});
    for (int i = 0; i < 25; ++i) scene.Frame(kStep);
    EXPECT_GT(plank.RightEndDrop() * side, 0.3f)
        << "marker on the " << (side > 0 ? "+x" : "-x") << " side";
  }
}

}  // namespace
}  // namespace swathe
