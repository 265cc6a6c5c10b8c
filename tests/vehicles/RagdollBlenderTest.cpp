// RagdollBlender on a small figure through the real frame loop and real
// Bullet: passive limbs while animated, and at the end of "Die" (its animation
// event) a figure that crumples onto the ground as one jointed body, with its
// root out of the way and the animation switched off.
#include <gtest/gtest.h>

#include "app/GameModule.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/physics/Joint.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "vehicles/RagdollBlender.hpp"

namespace swathe {
namespace {

constexpr const char* kFigure = R"({"components": [
    {"type": "Rigidbody", "mass": 60, "freezeRotationX": true, "freezeRotationY": true,
     "freezeRotationZ": true},
    {"type": "BoxCollider", "center": [0, 0.55, 0], "size": [0.5, 0.5, 0.4]},
    {"type": "Animator", "crossFade": 0, "states": [{"name": "Die", "loop": false,
      "tracks": [{"path": "Figure", "property": "rotation", "keys": [[0, 0, 0, 0], [0.3, 60, 0, 0]]}],
      "events": [{"time": 0.3, "message": "Fall"}]}]},
    {"type": "RagdollBlender", "bodyRoot": "."}],
  "children": [{"name": "Figure", "children": [
    {"name": "Torso", "layer": "Ragdoll", "position": [0, 0.4, 0], "components": [
      {"type": "Rigidbody", "mass": 20},
      {"type": "BoxCollider", "size": [0.5, 0.55, 0.3]}]},
    {"name": "Head", "layer": "Ragdoll", "position": [0, 0.9, 0], "components": [
      {"type": "Rigidbody", "mass": 5},
      {"type": "SphereCollider", "radius": 0.18},
      {"type": "CharacterJoint", "connectedBody": "Figure/Torso", "anchor": [0, -0.2, 0],
       "axis": [0, 1, 0], "swingLimit": 40, "twistLimit": 20}]},
    {"name": "Spare", "active": false, "layer": "Ragdoll", "position": [1, 0.4, 0], "components": [
      {"type": "Rigidbody"}, {"type": "BoxCollider"}]}]}]})";

class RagdollBlenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPhysicsComponents();
    RegisterRenderComponents();
    RegisterGameComponents();
    lib.SetLayers({"Default", "Ragdoll", "Vehicle"});
    auto err = lib.AddTemplateText("Figure", kFigure, "Figure.json");
    ASSERT_FALSE(err) << err->ToString();
    err = lib.SetSceneText(R"({"settings": {"physicsStep": 0.0166667, "gravity": [0, -20, 0],
        "layers": ["Default", "Ragdoll", "Vehicle"],
        "ignoreLayerCollisions": [{"layer": "Ragdoll", "ignores": ["Vehicle"]}]},
      "objects": [{"name": "Ground", "position": [0, -0.5, 0],
                   "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]}]})",
                           "scene.json");
    if (!err) err = lib.Link();
    ASSERT_FALSE(err) << err->ToString();
    scene.ApplySettings(lib.sceneSettings());
    scene.AddSystem<PhysicsWorld>(scene);
    scene.Load(*lib.scene());
    root = scene.Instantiate(*lib.Find("Figure"), Vec3(0, 0.05f, 0), Quat(1, 0, 0, 0));
    blender = root->GetComponent<RagdollBlender>();
    Frames(2);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) scene.Frame(1.0 / 60);
  }
  GameObject* Limb(const char* name) { return root->FindChild(std::string("Figure/") + name); }

  TemplateLibrary lib;
  Scene scene;
  GameObject* root = nullptr;
  RagdollBlender* blender = nullptr;
};

TEST_F(RagdollBlenderTest, WhileAnimatedTheActiveLimbsArePassiveAndTheRestAsAuthored) {
  ASSERT_EQ(blender->ragdollRigidbodys.size(), 2u) << "the root and the inactive limb stay out";
  ASSERT_EQ(blender->ragdollColliders.size(), 2u);
  const char* names[] = {"Torso", "Head"};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(blender->ragdollRigidbodys[i]->gameObject()->name(), names[i]);
    EXPECT_TRUE(blender->ragdollRigidbodys[i]->isKinematic());
    EXPECT_TRUE(blender->ragdollColliders[i]->isTrigger());
    EXPECT_EQ(blender->ragdollColliders[i]->gameObject(),
              blender->ragdollRigidbodys[i]->gameObject());
  }
  GameObject* spare = Limb("Spare");
  EXPECT_FALSE(spare->GetComponent<Rigidbody>()->isKinematic());
  EXPECT_FALSE(spare->GetComponent<Collider>()->isTrigger());
  EXPECT_FALSE(root->GetComponent<Rigidbody>()->isKinematic());
  EXPECT_FALSE(blender->isFall);
  // Kinematic on both sides: the neck does not hold yet.
  EXPECT_FALSE(Limb("Head")->GetComponent<CharacterJoint>()->holding());
}

TEST_F(RagdollBlenderTest, TheEndOfDieHandsTheFigureToPhysicsAndItCrumplesAsOneBody) {
  Animator* animator = root->GetComponent<Animator>();
  animator->Play("Die");
  Frames(12);  // 0.2 s: still animated
  EXPECT_FALSE(blender->isFall);
  // The frame the state passes its end: the limbs turn dynamic and solid...
  int frames = 0;
  while (!blender->isFall && frames < 30) Frames(1), ++frames;
  ASSERT_TRUE(blender->isFall) << "the Die event never called Fall";
  EXPECT_TRUE(animator->GetBool("IsDie"));
  for (size_t i = 0; i < blender->ragdollRigidbodys.size(); ++i) {
    EXPECT_FALSE(blender->ragdollRigidbodys[i]->isKinematic());
    EXPECT_FALSE(blender->ragdollColliders[i]->isTrigger());
  }
  // ...the root's collider is switched off, not made solid, and its body stops taking part...
  Collider* rootBox = root->GetComponent<Collider>();
  EXPECT_FALSE(rootBox->enabled());
  EXPECT_FALSE(rootBox->inWorld());
  EXPECT_TRUE(root->GetComponent<Rigidbody>()->isKinematic());
  // ...and the animation and the blender were switched off at that frame's end.
  EXPECT_FALSE(animator->enabled());
  EXPECT_FALSE(blender->enabled());
  // Then physics has it: the neck holds and the figure lies on the ground in one piece.
  Frames(120);
  EXPECT_TRUE(Limb("Head")->GetComponent<CharacterJoint>()->holding());
  const Vec3 torso = Limb("Torso")->transform().position();
  const Vec3 head = Limb("Head")->transform().position();
  EXPECT_LT(glm::distance(torso, head), 0.75f) << "the head came off";
  EXPECT_LT(torso.y, 0.45f) << "the torso did not come down";
  EXPECT_GT(torso.y, 0.0f) << "the torso went through the ground";
  EXPECT_GT(head.y, 0.0f) << "the head went through the ground";
}

}  // namespace
}  // namespace swathe
