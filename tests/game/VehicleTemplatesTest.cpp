// The vehicle templates as the game loads them: every player and opponent
// vehicle knocks its gears loose through a CutterBody and holds its centre of
// mass on a marker child that sits on the body's own centre (so the marker
// changes nothing until someone moves it), and every dying driver is a ragdoll
// of jointed limbs, each with its collider on its own object.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/App.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/physics/Joint.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "platform/store/Store.hpp"
#include "support/TempDir.hpp"
#include "vehicles/AIController.hpp"
#include "vehicles/ChangeCenter.hpp"
#include "vehicles/CutterBody.hpp"
#include "vehicles/PlayerController.hpp"
#include "vehicles/RagdollBlender.hpp"

namespace swathe {
namespace {

// Each test boots a headless game on its own temporary data directory and works inside that game's
// scene. Vehicles() takes the template names from the asset directory, so a new template file is
// picked up without touching the tests. A test instantiates one template at a time, inspects the
// finished objects rather than the template text, and destroys them before the next. CheckFigure
// does the same for the driver figure that a vehicle's controller points to. Nothing is stepped,
// so the checks see the vehicles as loaded.
class VehicleTemplatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Options o;
    o.mode = RunMode::Headless;
    o.dataDir = data.path();
    o.assetsDir = SWATHE_TEST_ASSETS;
    std::string error;
    game = Game::Boot(o, error);
    // A fatal failure in SetUp keeps the test body from running, so the tests use game without a
    // null check.
    ASSERT_TRUE(game) << error;
  }
  void TearDown() override {
    // The game goes before the main store is cleared, so whatever it does while shutting down
    // still finds the store in place.
    game.reset();
    Store::SetMain(nullptr);
  }
  std::vector<std::string> Vehicles() const {
    std::vector<std::string> out;
    const auto dir = std::filesystem::path(SWATHE_TEST_ASSETS) / "templates/race";
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string name = e.path().stem().string();
      // rfind with position 0 can only match at the very start, which makes it a prefix test.
      // Directory order is unspecified, so callers must not rely on the order of the names.
      if (name.rfind("PlayerCutter", 0) == 0 || name.rfind("AICutter", 0) == 0) out.push_back(name);
    }
    return out;
  }
  void CheckFigure(const std::string& vehicle, const TemplateOf<GameObject>& figure) {
    ASSERT_TRUE(figure.def()) << vehicle;
    Scene& scene = game->scene();
    GameObject* g = scene.Instantiate(*figure.def(), Vec3(0, 500, 0), Quat(1, 0, 0, 0));
    auto* blender = g->GetComponent<RagdollBlender>();
    ASSERT_NE(blender, nullptr) << figure.name();
    EXPECT_EQ(blender->bodyRoot.Get(), g->GetComponent<Rigidbody>()) << figure.name();
    int limbs = 0, joined = 0;
    const int ragdoll = scene.settings().LayerIndex("Ragdoll");
    for (Rigidbody* rb : g->GetComponentsInChildren<Rigidbody>()) {
      // The search from g also yields g's own body, the one bodyRoot refers to, and that is not a
      // limb.
      if (rb->gameObject() == g) continue;
      ++limbs;
      EXPECT_NE(rb->gameObject()->GetComponent<Collider>(), nullptr)
          << figure.name() << "/" << rb->gameObject()->name() << " has no collider of its own";
      EXPECT_EQ(rb->gameObject()->layer(), ragdoll) << rb->gameObject()->name();
      if (auto* j = rb->gameObject()->GetComponent<Joint>()) {
        ++joined;
        ASSERT_TRUE(j->connectedBody) << rb->gameObject()->name();
        EXPECT_TRUE(j->connectedBody->gameObject()->IsChildOf(*g)) << rb->gameObject()->name();
      }
    }
    EXPECT_GE(limbs, 6) << figure.name();
    // Limbs that form one tree need one joint fewer than there are limbs: 6 limbs must count 5
    // joints, and the limb without one is the root the others hang from.
    EXPECT_EQ(joined, limbs - 1) << figure.name() << ": every limb but one hangs off another";
    scene.DestroyImmediate(g);
  }

  test::TempDir data;
  std::unique_ptr<Game> game;
};

TEST_F(VehicleTemplatesTest, EveryVehicleThrowsItsGearsThroughItsCutterAndKeepsItsBalance) {
  const std::vector<std::string> names = Vehicles();
  // An empty list would let the loop below pass without checking anything. This is a lower bound,
  // so added vehicles do not break it.
  ASSERT_GE(names.size(), 13u);
  Scene& scene = game->scene();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const TemplateDef* def = TemplateLibrary::Main().Find(name);
    ASSERT_NE(def, nullptr);
    GameObject* v = scene.Instantiate(*def, Vec3(0, 500, 0), Quat(1, 0, 0, 0));
    auto* cutter = v->GetComponentInChildren<CutterBody>();
    ASSERT_NE(cutter, nullptr);
    ASSERT_TRUE(cutter->gears);
    EXPECT_NE(cutter->gears->GetComponent<BoxCollider>(), nullptr);
    EXPECT_NE(cutter->gears->GetComponent<Rigidbody>(), nullptr);
    auto* centre = v->GetComponent<ChangeCenter>();
    ASSERT_NE(centre, nullptr);
    ASSERT_TRUE(centre->tf);
    EXPECT_EQ(centre->tf->parent(), v) << "the marker is a direct child";
    // No physics step runs here, so the world is flushed by hand before the body's centre is read.
    PhysicsWorld::Of(scene)->Flush();
    const Vec3 own = v->GetComponent<Rigidbody>()->centerOfMass();
    // The marker's local position is relative to its parent, the vehicle, so the spawn height of
    // 500 plays no part in the comparison.
    EXPECT_NEAR(glm::distance(own, centre->tf->transform().localPosition()), 0, 1e-4f)
        << "the marker is off the body's own centre";
    if (auto* p = v->GetComponent<PlayerController>()) CheckFigure(name, p->PlayerPrefab);
    if (auto* a = v->GetComponent<AIController>()) CheckFigure(name, a->PlayerPrefab);
    scene.DestroyImmediate(v);
  }
}

TEST_F(VehicleTemplatesTest, RivalsMeetOnlyWhatTheyAnswerTo) {
  Scene& scene = game->scene();
  const SceneSettings& settings = scene.settings();
  // A rule may be written under either layer of the pair, so both directions are searched:
  // "Ragdoll" listed under "Crop" also answers for Crop listed under Ragdoll.
  auto ignores = [&](const std::string& a, const std::string& b) {
    for (const LayerCollisionRule& rule : settings.ignoreLayerCollisions) {
      const auto& list = rule.ignores;
      if ((rule.layer == a && std::find(list.begin(), list.end(), b) != list.end()) ||
          (rule.layer == b && std::find(list.begin(), list.end(), a) != list.end()))
        return true;
    }
    return false;
  };
  const int vehicle = settings.LayerIndex("Vehicle");
  int rivals = 0;
  for (const std::string& name : Vehicles()) {
    if (name.rfind("AICutter", 0) != 0) continue;
    ++rivals;
    GameObject* g =
        scene.Instantiate(*TemplateLibrary::Main().Find(name), Vec3(0, 500, 0), Quat(1, 0, 0, 0));
    const AIController* ai = g->GetComponent<AIController>();
    ASSERT_NE(ai, nullptr) << name;
    EXPECT_TRUE(ai->mCarLayers.Contains(vehicle)) << name << " steers around the player";
    for (Collider* c : g->GetComponentsInChildren<Collider>(true)) {
      // The rules name layers while objects carry an index, so the index is turned into a name
      // first.
      const std::string layer = settings.layers.at(static_cast<size_t>(c->gameObject()->layer()));
      if (layer == "Ragdoll") continue;  // the driver figure inside it
      SCOPED_TRACE(name + "/" + c->gameObject()->name() + " on " + layer);
      EXPECT_TRUE(ignores(layer, "Crop")) << "crops only answer the player's cutter";
      EXPECT_TRUE(ignores(layer, "Ragdoll")) << "dying figures fall through vehicles";
      EXPECT_FALSE(ignores(layer, "Vehicle")) << "the player still hits it";
      if (c->isTrigger()) {
        // The hit volume meets what a rival answers to: fences and pads, not the ground.
        EXPECT_FALSE(ignores(layer, "Hazard"));
        EXPECT_FALSE(ignores(layer, "Default"));
        EXPECT_TRUE(ignores(layer, "Plane"));
      } else {
        // The rival's own mask is tested against its own collider's layer, which speaks for other
        // rivals as long as they share those layers.
        EXPECT_TRUE(ai->mCarLayers.Contains(c->gameObject()->layer())) << "other rivals see it";
        EXPECT_FALSE(ignores(layer, "Plane")) << "it stands on the ground";
      }
    }
    scene.DestroyImmediate(g);
  }
  // This count is exact, so adding or removing an AICutter template means changing it.
  EXPECT_EQ(rivals, 5);
}

}  // namespace
}  // namespace swathe
