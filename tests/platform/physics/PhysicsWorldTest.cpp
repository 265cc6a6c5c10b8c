// The world: raycasts against layer masks, hit data, triggers; colliders
// leaving and rejoining the world with their objects; moved static
// colliders; layer rules that keep chosen layers from ever meeting; the
// same run stepped twice giving the same poses.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PhysicsTestSupport.hpp"

namespace swathe::test {
namespace {

class QueriesTest : public PhysicsFixture {
 protected:
  void SetUp() override {
    ground = Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    ground->SetLayer(8);  // "Plane"
    car = Box("CarBox", {0, 2, 0}, {1, 1, 1});
    car->SetLayer(9);  // "Car"
    sensor = Box("Sensor", {0, 5, 0}, {1, 1, 1}, nullptr, true);
  }
  GameObject* ground = nullptr;
  GameObject* car = nullptr;
  GameObject* sensor = nullptr;
};

struct RayCase {
  const char* name;
  const char* layer;  // nullptr: every layer
  QueryTriggers triggers;
  const char* expected;  // nullptr: no hit
  float distance;
};

class RaycastMaskTest : public QueriesTest, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RaycastMaskTest, FindsTheNearestColliderOnTheMasksLayers) {
  const RayCase& c = GetParam();
  const LayerMask mask = c.layer ? Physics::LayerMaskFor(c.layer) : Physics::AllLayers();
  RaycastHit hit;
  const bool found = Physics::Raycast({0, 10, 0}, {0, -2, 0}, 20, mask, &hit, c.triggers);
  if (!c.expected) {
    EXPECT_FALSE(found);
    return;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(hit.collider->gameObject()->name(), c.expected);
  EXPECT_NEAR(hit.distance, c.distance, 1e-4);
  EXPECT_NEAR(glm::distance(hit.point, Vec3(0, 10 - c.distance, 0)), 0, 1e-4);
  EXPECT_NEAR(hit.normal.y, 1, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, RaycastMaskTest,
    ::testing::Values(RayCase{"every", nullptr, QueryTriggers::Ignore, "CarBox", 7.5f},
                      RayCase{"plane", "Plane", QueryTriggers::Ignore, "Ground", 10},
                      RayCase{"car", "Car", QueryTriggers::Ignore, "CarBox", 7.5f},
                      RayCase{"emptyLayer", "Water", QueryTriggers::Ignore, nullptr, 0},
                      RayCase{"unknownName", "NoSuchLayer", QueryTriggers::Ignore, nullptr, 0},
                      RayCase{"triggers", nullptr, QueryTriggers::Hit, "Sensor", 4.5f},
                      RayCase{"triggerOffLayer", "Plane", QueryTriggers::Hit, "Ground", 10}),
    [](const ::testing::TestParamInfo<RayCase>& p) { return std::string(p.param.name); });

TEST_F(QueriesTest, LayerMasksByNameAndRawBits) {
  EXPECT_EQ(Physics::LayerMaskFor("Plane").bits, 1u << 8);
  EXPECT_EQ(Physics::LayerMaskFor("Default").bits, 1u);
  EXPECT_EQ(Physics::LayerMaskFor("Missing").bits, 0u);
  EXPECT_EQ(LayerMaskFor(scene.settings(), "Car").bits, 1u << 9);
  // A mask of two layers finds the nearer of them.
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20, LayerMask{(1u << 8) | (1u << 9)}, &hit));
  EXPECT_EQ(hit.collider->gameObject(), car);
}

TEST_F(QueriesTest, MaximumDistanceAndDegenerateRays) {
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 7.4f));
  EXPECT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 7.6f));
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, 0, 0}, 20));
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, -1));
  EXPECT_FALSE(Physics::Raycast({0, NAN, 0}, {0, -1, 0}, 20));
  EXPECT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}));  // unbounded
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, 1, 0}));
}

TEST_F(QueriesTest, ARayStartingInsideAColliderDoesNotReportIt) {
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 2, 0}, {0, -1, 0}, 20, Physics::AllLayers(), &hit));
  EXPECT_EQ(hit.collider->gameObject(), ground);
  EXPECT_NEAR(hit.distance, 2, 1e-4);
}

TEST_F(QueriesTest, ARayFindsTheChildColliderOfABody) {
  GameObject* truck = scene.CreateObject("Truck");
  truck->transform().SetPosition({5, 1, 0});
  auto* rb = truck->AddComponent<Rigidbody>();
  rb->SetUseGravity(false);
  Box("Cab", {0, 0, 1}, {1, 1, 1}, truck, false, "Player");
  GameObject* bed = Box("Bed", {0, 0, -1}, {1, 1, 1}, truck, false, "Cargo");
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({5, 10, -1}, {0, -1, 0}, 20, Physics::AllLayers(), &hit));
  EXPECT_EQ(hit.collider->gameObject(), bed);
  EXPECT_EQ(hit.rigidbody(), rb);
  EXPECT_NEAR(hit.distance, 8.5f, 1e-4);
}

// A body is cast against only for the parts on the ray's layers: the rest of
// it is passed through, and a part moved onto another layer counts as such at
// the very next query.
TEST_F(QueriesTest, ARayPassesThroughTheBodyPartsOffItsLayers) {
  GameObject* truck = scene.CreateObject("Truck");
  truck->transform().SetPosition({5, 1, 0});
  auto* rb = truck->AddComponent<Rigidbody>();
  rb->SetUseGravity(false);
  GameObject* roof = Box("Roof", {0, 2, 0}, {1, 1, 1}, truck);
  roof->SetLayer(9);  // "Car"
  GameObject* chassis = Box("Chassis", {0, 0, 0}, {1, 1, 1}, truck);
  struct Case {
    LayerMask mask;
    GameObject* expected;
    float distance;
  };
  const Case cases[] = {
      {LayerMask{1u << 9}, roof, 6.5f},
      {LayerMask{1u << 0}, chassis, 8.5f},
      {LayerMask{1u << 8}, ground, 10},
      {LayerMask{1u << 4}, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask.bits);
    RaycastHit hit;
    const bool found = Physics::Raycast({5, 10, 0}, {0, -1, 0}, 20, c.mask, &hit);
    ASSERT_EQ(found, c.expected != nullptr);
    if (!found) continue;
    EXPECT_EQ(hit.collider->gameObject(), c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 1e-4);
  }
  roof->SetLayer(8);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({5, 10, 0}, {0, -1, 0}, 20, LayerMask{1u << 8}, &hit));
  EXPECT_EQ(hit.collider->gameObject(), roof);
  ASSERT_TRUE(Physics::Raycast({5, 10, 0}, {0, -1, 0}, 20, LayerMask{1u << 9}, &hit) == false);
}

// A fan of rays from one point gives each ray exactly what its own Raycast
// gives: the same collider (also where two faces meet a ray at the same
// distance, so the first one met wins), distance, point and normal, from
// inside a body's part too (well inside, or just within its face); rays
// that cannot be cast find nothing.
TEST_F(QueriesTest, AFanAnswersEachRayAsItsOwnRaycastDoes) {
  GameObject* truck = scene.CreateObject("Truck");
  truck->transform().SetPosition({3, 1, 2});
  auto* rb = truck->AddComponent<Rigidbody>();
  rb->SetUseGravity(false);
  Box("Cab", {0, 0, 1}, {1, 1, 1}, truck)->SetLayer(9);
  Box("Bed", {0, 0, -1}, {1, 1, 1}, truck);
  // A second body of several parts, turned, in reach of the same fans: each
  // body's rays meet its own parts where they are.
  GameObject* van = scene.CreateObject("Van");
  van->transform().SetPositionAndRotation({-1.5f, 1, 3.5f},
                                          glm::angleAxis(glm::radians(30.0f), Vec3(0, 1, 0)));
  auto* vanBody = van->AddComponent<Rigidbody>();
  vanBody->SetUseGravity(false);
  Box("VanFront", {0, 0, 0.7f}, {1.2f, 1, 0.6f}, van)->SetLayer(9);
  Box("VanBack", {0, 0.2f, -0.5f}, {1.2f, 1.4f, 1.2f}, van);
  Box("Wall", {-4, 1, 0}, {1, 2, 6})->SetLayer(9);
  // Two boxes whose near faces line up: a ray along -x meets both at once.
  Box("TwinA", {0, 1, -4}, {2, 1, 1});
  Box("TwinB", {0.5f, 1, -4}, {1, 1, 1});
  Box("Gate", {2, 1, -2}, {1, 1, 1}, nullptr, true);
  Step(3);
  // In the open, above the ground, beside the twins, in the middle of the
  // truck's cab, in the cab a hair below its roof, and just behind the cab.
  const Vec3 origins[] = {{0, 1, 0},      {0, 2, 0},    {3, 1, -4},      {3, 1, 3},
                          {3, 1.495f, 3}, {3, 1, 3.8f}, {-1.5f, 1, 3.5f}};
  const LayerMask masks[] = {Physics::AllLayers(), LayerMask{1u << 9}, LayerMask{1u << 0}};
  int found = 0;
  for (const Vec3& origin : origins) {
    for (const LayerMask mask : masks) {
      for (const QueryTriggers triggers : {QueryTriggers::Ignore, QueryTriggers::Hit}) {
        std::vector<FanRay> rays;
        for (int i = 0; i < 24; ++i) {
          FanRay r;
          const float a = glm::radians(15.0f * static_cast<float>(i));
          r.direction = {std::cos(a), i % 3 == 0 ? -0.5f : 0.0f, std::sin(a)};
          r.maxDistance = i % 4 == 0 ? 3.0f : 10.0f;
          rays.push_back(r);
        }
        rays.push_back({{0, 0, -1}, 10});  // out of the cab's back, from inside it
        rays.push_back({{-1, 0, 0}, 10});  // the twins' faces, from the third origin
        rays.push_back({{0, 0, 0}, 10});
        rays.push_back({{1, 0, 0}, -1});
        Physics::RaycastFan(origin, rays.data(), rays.size(), mask, triggers);
        for (size_t i = 0; i < rays.size(); ++i) {
          SCOPED_TRACE(testing::Message() << "origin " << origin.x << "," << origin.y << ","
                                          << origin.z << " mask " << mask.bits << " ray " << i);
          RaycastHit hit;
          const bool f = Physics::Raycast(origin, rays[i].direction, rays[i].maxDistance, mask,
                                          &hit, triggers);
          ASSERT_EQ(rays[i].found, f);
          if (!f) continue;
          ++found;
          EXPECT_EQ(rays[i].hit.collider, hit.collider);
          EXPECT_EQ(rays[i].hit.distance, hit.distance);
          EXPECT_EQ(rays[i].hit.point, hit.point);
          EXPECT_EQ(rays[i].hit.normal, hit.normal);
        }
        EXPECT_FALSE(rays[rays.size() - 2].found);
        EXPECT_FALSE(rays.back().found);
        if (origin == Vec3(3, 1, 3) && mask.bits != (1u << 9)) {
          // Out through the cab's back and into the bed.
          const FanRay& back = rays[24];
          ASSERT_TRUE(back.found);
          EXPECT_EQ(back.hit.collider->gameObject()->name(), "Bed");
          EXPECT_NEAR(back.hit.distance, 1.5f, 1e-4);
        }
        if (origin.z == -4 && mask.bits != (1u << 9)) {
          const FanRay& twin = rays[rays.size() - 3];
          ASSERT_TRUE(twin.found);
          EXPECT_NEAR(twin.hit.distance, 2, 1e-4);
        }
      }
    }
  }
  EXPECT_GT(found, 50);
}

TEST_F(QueriesTest, ObjectScaleAppliesToShapes) {
  car->transform().SetLocalScale({1, 4, 1});
  Step();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20, Physics::AllLayers(), &hit));
  EXPECT_NEAR(hit.distance, 6, 1e-4);  // the box now reaches y = 2 + 2
}

TEST_F(QueriesTest, MovedStaticColliderMovesAtTheNextStep) {
  car->transform().SetPosition({3, 2, 0});
  Step();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({3, 10, 0}, {0, -1, 0}, 20, Physics::AllLayers(), &hit));
  EXPECT_EQ(hit.collider->gameObject(), car);
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20, Physics::AllLayers(), &hit));
  EXPECT_EQ(hit.collider->gameObject(), ground);
  // Moving a parent moves its static children too.
  GameObject* row = scene.CreateObject("Row");
  Box("Crop", {0, 0, 0}, {1, 1, 1}, row);
  row->transform().SetPosition({-6, 3, 0});
  Step();
  ASSERT_TRUE(Physics::Raycast({-6, 10, 0}, {0, -1, 0}, 20, Physics::AllLayers(), &hit));
  EXPECT_EQ(hit.collider->gameObject()->name(), "Crop");
}

TEST_F(QueriesTest, DeactivationRemovesCollidersAndReactivationRestoresThem) {
  const size_t before = world->colliderCount();
  car->SetActive(false);
  EXPECT_EQ(world->colliderCount(), before - 1);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20, Physics::AllLayers(), &hit));
  EXPECT_EQ(hit.collider->gameObject(), ground);
  car->SetActive(true);
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20, Physics::AllLayers(), &hit));
  EXPECT_EQ(hit.collider->gameObject(), car);
  scene.Destroy(car);
  Step();
  EXPECT_EQ(world->colliderCount(), before - 1);
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20, Physics::AllLayers(), &hit));
  EXPECT_EQ(hit.collider->gameObject(), ground);
}

TEST_F(QueriesTest, AWorldAddedLaterTakesInTheCollidersAlreadyThere) {
  Scene other;
  GameObject* g = other.CreateObject("Late");
  g->AddComponent<BoxCollider>();
  auto* w = other.AddSystem<PhysicsWorld>(other);
  EXPECT_EQ(w->colliderCount(), 1u);
  RaycastHit hit;
  ASSERT_TRUE(w->Raycast({0, 10, 0}, {0, -1, 0}, 20, Physics::AllLayers(), &hit));
  EXPECT_EQ(hit.collider->gameObject(), g);
}

TEST(LayerRulesTest, RuledLayersPassThroughEachOtherAndStillMeetTheRest) {
  for (bool ruled : {false, true}) {
    Scene scene;
    SceneSettings s;
    s.physicsStep = kStep;
    s.layers = {"Default", "Limb", "Car"};
    if (ruled) s.ignoreLayerCollisions = {{"Limb", {"Car"}}};
    scene.ApplySettings(s);
    scene.AddSystem<PhysicsWorld>(scene);
    GameObject* ground = scene.CreateObject("Ground");
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({20, 1, 20});
    GameObject* car = scene.CreateObject("Car");
    car->SetLayer(2);
    car->transform().SetPosition({0, 0.5f, 0});
    car->AddComponent<BoxCollider>()->SetSize({2, 1, 2});
    car->AddComponent<Rigidbody>()->SetMass(100);
    GameObject* limb = scene.CreateObject("Limb");
    limb->SetLayer(1);
    limb->transform().SetPosition({0, 2, 0});
    limb->AddComponent<BoxCollider>()->SetSize({0.4f, 0.4f, 0.4f});
    limb->AddComponent<Rigidbody>();
    for (int i = 0; i < 100; ++i) scene.Frame(kStep);
    const float y = limb->transform().position().y;
    if (ruled) {
      EXPECT_NEAR(y, 0.2f, 0.05f) << "fell through the car onto the ground";
    } else {
      EXPECT_NEAR(y, 1.2f, 0.05f) << "rests on the car";
    }
  }
}

// Boxes dropped in a heap and a car driven into them; returns every pose.
std::vector<float> RunHeap() {
  Scene scene;
  SceneSettings s;
  s.physicsStep = kStep;
  scene.ApplySettings(s);
  scene.AddSystem<PhysicsWorld>(scene);
  GameObject* ground = scene.CreateObject("Ground");
  ground->transform().SetPosition({0, -0.5f, 0});
  ground->AddComponent<BoxCollider>()->SetSize({30, 1, 30});
  std::vector<Rigidbody*> bodies;
  for (int i = 0; i < 12; ++i) {
    GameObject* g = scene.CreateObject("Crate");
    g->transform().SetPositionAndRotation(
        {0.3f * static_cast<float>(i % 3), 1.0f + 1.1f * static_cast<float>(i), 5},
        EulerDegrees(7.0f * static_cast<float>(i), 13.0f * static_cast<float>(i), 0));
    g->AddComponent<BoxCollider>();
    bodies.push_back(g->AddComponent<Rigidbody>());
  }
  GameObject* car = scene.CreateObject("Car");
  car->transform().SetPosition({0, 0.5f, -5});
  car->AddComponent<BoxCollider>()->SetSize({1, 1, 2});
  auto* rb = car->AddComponent<Rigidbody>();
  rb->SetMass(500);
  car->AddComponent<Drive>()->velocity = {0, 0, 5};
  bodies.push_back(rb);
  for (int i = 0; i < 200; ++i) scene.Frame(kStep);
  std::vector<float> out;
  for (Rigidbody* b : bodies) {
    const Vec3 p = b->transform().position();
    const Quat q = b->transform().rotation();
    out.insert(out.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
  }
  return out;
}

// Bodies below other bodies, under two parents turned and scaled differently
// and made in turn: each child ends each step where its own motion and its
// parent's take it, whichever parent came before it in the step.
class ChildBodiesTest : public PhysicsFixture {};

TEST_F(ChildBodiesTest, BodiesBelowMovingBodiesFollowTheirOwnParents) {
  struct Parent {
    Vec3 at;
    Vec3 euler;
    Vec3 scale;
    Vec3 velocity;
  };
  const Parent parents[2] = {{{-20, 5, 0}, {0, 35, 0}, {1, 1, 1}, {0, 0, 3}},
                             {{20, 5, 0}, {10, -70, 5}, {2, 1, 0.5f}, {1, 0, -2}}};
  std::vector<Rigidbody*> parentBodies;
  for (const Parent& p : parents) {
    Rigidbody* rb = Body("parent", p.at, {1, 1, 1});
    rb->transform().SetEulerAngles(p.euler);
    rb->transform().SetLocalScale(p.scale);
    rb->SetUseGravity(false);
    rb->SetVelocity(p.velocity);
    parentBodies.push_back(rb);
  }
  struct Child {
    Rigidbody* rb;
    int parent;
    Vec3 velocity;
    Vec3 start;
  };
  std::vector<Child> children;
  for (int i = 0; i < 6; ++i) {
    const int parent = i % 2;
    GameObject* g = Box("child", Vec3(3.0f + 2.0f * i, 0, 1), {0.3f, 0.3f, 0.3f},
                        parentBodies[static_cast<size_t>(parent)]->gameObject());
    auto* rb = g->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    const Vec3 v(0.5f * i, 1.0f - 0.3f * i, 0.2f);
    rb->SetVelocity(v);
    children.push_back({rb, parent, v, g->transform().position()});
  }
  for (int step = 1; step <= 30; ++step) {
    Step();
    const float t = kStep * static_cast<float>(step);
    for (size_t i = 0; i < children.size(); ++i) {
      const Child& c = children[i];
      const Vec3 expected = c.start + t * (c.velocity + parents[c.parent].velocity);
      const Vec3 got = c.rb->transform().position();
      ASSERT_NEAR(got.x, expected.x, 2e-3f) << "child " << i << " step " << step;
      ASSERT_NEAR(got.y, expected.y, 2e-3f) << "child " << i << " step " << step;
      ASSERT_NEAR(got.z, expected.z, 2e-3f) << "child " << i << " step " << step;
    }
  }
}

TEST(PhysicsDeterminism, TwoIdenticalRunsGiveTheSamePosesBitForBit) {
  const std::vector<float> a = RunHeap();
  const std::vector<float> b = RunHeap();
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
  // The heap did move (the run is not trivially still).
  EXPECT_NE(a[1], 1.0f);
}

}  // namespace
}  // namespace swathe::test
