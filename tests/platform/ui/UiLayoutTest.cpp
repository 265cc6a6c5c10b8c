// Laying out world-space plates and screen canvases.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/scene/Scene.hpp"
#include "platform/ui/UiLayout.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {
namespace {

// Sets up a camera at the origin looking along +z, with y up and a 60 degree vertical field of
// view on a 1280x720 view, and a world-space canvas to hang plates on. Tests place plates with
// Plate, lay out the canvas and look up the resulting nodes with NodeOf.
class WorldPlates : public ::testing::Test {
 protected:
  void SetUp() override {
    view.width = 1280;
    view.height = 720;
    view.hasCamera = true;
    view.view = glm::lookAtLH(Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(0, 1, 0));
    view.projection = glm::perspectiveLH_NO(glm::radians(60.0f), 1280.0f / 720.0f, 0.1f, 500.0f);
    layer = scene.CreateObject("Nameplates");
    canvas = layer->AddComponent<Canvas>();
    canvas->renderMode = CanvasMode::WorldSpace;
  }
  // The position is in world space, and the 0.01 scale turns the 100-unit text into one world
  // unit.
  GameObject* Plate(Vec3 at) {
    GameObject* p = scene.CreateObject("Plate", layer);
    p->transform().SetLocalScale({0.01f, 0.01f, 0.01f});
    p->transform().SetPosition(at);
    GameObject* text = scene.CreateObject("Name", p);
    text->AddComponent<UiRect>()->size = {100, 100};
    text->AddComponent<Label>()->text = "You";
    return p;
  }
  // Returns null if the object was not laid out. The pointer goes into the vector, so it is no
  // longer valid once the vector is cleared or filled again.
  const UiNode* NodeOf(const std::vector<UiNode>& nodes, const GameObject* go) {
    for (const UiNode& n : nodes)
      if (n.object == go) return &n;
    return nullptr;
  }

  Scene scene;
  FrameView view;
  GameObject* layer = nullptr;
  Canvas* canvas = nullptr;
};

TEST_F(WorldPlates, PlatesLandOnTheProjectedPointAtPerspectiveSize) {
  GameObject* ahead = Plate({0, 0, 10});
  GameObject* right = Plate({5, 0, 10});
  GameObject* behind = Plate({0, 0, -10});
  std::vector<UiNode> nodes;
  LayoutCanvas(*canvas, {1280, 720}, &view, nodes);
  const UiNode* a = NodeOf(nodes, ahead->child(0));
  ASSERT_NE(a, nullptr);
  EXPECT_NEAR(a->origin.x, 640.0f, 0.01f);
  EXPECT_NEAR(a->origin.y, 360.0f, 0.01f);
  // 100 units x 0.01 = 1 world unit at 10 units away.
  const float ppu = 360.0f / std::tan(glm::radians(30.0f)) / 10.0f;
  EXPECT_NEAR(a->screenRect().max.x - a->screenRect().min.x, ppu, 0.05f);
  const UiNode* r = NodeOf(nodes, right->child(0));
  ASSERT_NE(r, nullptr);
  EXPECT_GT(r->origin.x, 640.0f) << "+x is to the right on screen";
  EXPECT_EQ(NodeOf(nodes, behind), nullptr) << "plates behind the camera are not drawn";
  GameObject* far = Plate({0, 0, 40});
  // Clearing ends the life of the nodes behind a and r, so neither may be read from here on.
  nodes.clear();
  LayoutCanvas(*canvas, {1280, 720}, &view, nodes);
  // Both pointers are taken relative to the same array, so this compares positions in the draw
  // order.
  EXPECT_LT(NodeOf(nodes, far) - nodes.data(), NodeOf(nodes, ahead) - nodes.data())
      << "far plates are laid out (and drawn) first, so near ones cover them";
  EXPECT_EQ(NodeOf(nodes, behind->child(0)), nullptr);
}

TEST_F(WorldPlates, AnchoredPlateFollowsItsTargetAndScreenCanvasIgnoresCamera) {
  GameObject* car = scene.CreateObject("Car");
  // At y = -1 the car is below the view axis; the offset of 1 lifts the plate to y = 0, which
  // projects to the screen centre at 640, 360.
  car->transform().SetPosition({0, -1, 20});
  // The plate starts far from the car, so it can reach the centre only by following its anchor.
  GameObject* plate = Plate({100, 100, 100});
  auto* anchor = plate->AddComponent<WorldAnchor>();
  anchor->target = Ref<GameObject>(car);
  anchor->worldOffset = {0, 1, 0};
  std::vector<UiNode> nodes;
  LayoutCanvas(*canvas, {1280, 720}, &view, nodes);
  const UiNode* n = NodeOf(nodes, plate);
  ASSERT_NE(n, nullptr);
  EXPECT_NEAR(n->origin.x, 640.0f, 0.01f);
  EXPECT_NEAR(n->origin.y, 360.0f, 0.01f) << "the car's position plus the offset";

  anchor->hideWithoutTarget = true;
  // The car is gone at once, with no frame in between, so the next layout already sees an anchor
  // without a target.
  scene.DestroyImmediate(car);
  nodes.clear();
  LayoutCanvas(*canvas, {1280, 720}, &view, nodes);
  EXPECT_EQ(NodeOf(nodes, plate), nullptr);

  nodes.clear();
  // A view left at its defaults stands for a frame without a camera.
  FrameView none;
  LayoutCanvas(*canvas, {1280, 720}, &none, nodes);
  EXPECT_TRUE(nodes.empty()) << "no camera, no plates";
}

}  // namespace
}  // namespace swathe
