// Contact hooks: trigger enter/stay/exit with tags on both sides, child
// colliders reporting to their body's object, a trigger turned solid, solid
// contact data, and objects deactivated or destroyed in the middle of contacts.
#include <gtest/gtest.h>

#include <algorithm>

#include "PhysicsTestSupport.hpp"

namespace swathe::test {
namespace {

// Builds small scenes of boxes, steps the physics world and reads the contact hooks back from a
// shared text log. A log line names the listener, the hook, then the other collider's object and
// tag, and Lines() picks the lines containing a given text. Listeners have to be attached before
// the steps whose hooks they should record. Most scenes pair a static crop trigger with a car,
// which moves only when a Drive component is added. Box sizes are full extents, so the car's front
// is at z 1 and its cutter's front at 1.75.
class ContactsTest : public PhysicsFixture {
 protected:
  // A car tagged "Player" with a solid box and cutter triggers tagged "CarCut"
  // at the given local x offsets, 1.5 ahead of its centre.
  Rigidbody* Car(const Vec3& pos, std::vector<float> cutterX = {0}) {
    GameObject* car = Box("Car", pos, {1, 1, 2}, nullptr, false, "Player");
    auto* rb = car->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    int i = 0;
    for (float x : cutterX) {
      // A lone cutter keeps the plain name that FindChild("Cutter") looks for; two become Cutter1
      // and Cutter2 in the order of their offsets.
      const std::string name = cutterX.size() == 1 ? "Cutter" : "Cutter" + std::to_string(++i);
      Box(name, {x, 0, 1.5f}, {0.8f, 0.5f, 0.5f}, car, true, "CarCut");
    }
    return rb;
  }
};

TEST_F(ContactsTest, TriggerEnterAndExitReachBothSidesWithTheirTags) {
  GameObject* crop = Box("Crop", {0, 0, 5}, {0.4f, 0.8f, 0.4f}, nullptr, true, "Crop");
  Rigidbody* car = Car({0, 0, 0});
  car->gameObject()->AddComponent<Drive>();
  Listen(crop);
  Listen(car->gameObject());
  Listen(car->gameObject()->FindChild("Cutter"));
  Step(40);  // 16 units: through the crop and past it

  // The crop hears the cutter and the car body, each with its own tag.
  EXPECT_EQ(Lines("Crop trigger-enter Cutter:CarCut").size(), 1u);
  EXPECT_EQ(Lines("Crop trigger-enter Car:Player").size(), 1u);
  EXPECT_EQ(Lines("Crop trigger-exit Cutter:CarCut").size(), 1u);
  EXPECT_EQ(Lines("Crop trigger-exit Car:Player").size(), 1u);
  // The cutter hears the crop; the car's object hears its own collider and its cutter.
  EXPECT_EQ(Lines("Cutter trigger-enter Crop:Crop").size(), 1u);
  // Two lines, because the car's object hears once for each of its body's colliders that meets the
  // crop.
  EXPECT_EQ(Lines("Car trigger-enter Crop:Crop").size(), 2u);
  EXPECT_EQ(Lines("Car trigger-exit Crop:Crop").size(), 2u);
  EXPECT_FALSE(Lines("trigger-stay").empty());
  EXPECT_TRUE(Lines("collision").empty());

  // Enter comes first (the cutter is in front), exit last, stays between.
  const auto first = std::find(log.begin(), log.end(), "Crop trigger-enter Cutter:CarCut");
  const auto enterCar = std::find(log.begin(), log.end(), "Crop trigger-enter Car:Player");
  const auto exitCar = std::find(log.begin(), log.end(), "Crop trigger-exit Car:Player");
  // The crop's near face is at 4.8, so the cutter gets there after 3.05 units and the car's box
  // after 3.8. A missing line would make find return end(), which still passes as the later side;
  // the counts above rule that out.
  EXPECT_LT(first, enterCar);
  EXPECT_LT(enterCar, exitCar);
  EXPECT_EQ(world->contactPairCount(), 0u);
}

// Components that override only some contact hooks, one through a base class.
class ExitsHeard : public Component {
 public:
  void OnTriggerExit(Collider& other) override { exits.push_back(other.gameObject()->name()); }
  std::vector<std::string> exits;
};
// Overrides nothing itself, so its mask is right only if an inherited override counts.
class ExitsHeardToo : public ExitsHeard {};
class StaysCounted : public Component {
 public:
  void OnTriggerStay(Collider& /*other*/) override { ++stays; }
  void OnCollisionStay(const Collision& /*collision*/) override { ++solidStays; }
  int stays = 0, solidStays = 0;
};

TEST_F(ContactsTest, AComponentHearsTheHooksItOverridesWhereverItInheritsThem) {
  struct Case {
    const char* what;
    uint32_t mask, want;
  };
  // Masking with these four bits leaves out any other hooks a component overrides, so Drive must
  // come out as 0.
  const uint32_t contacts =
      kHookTriggerStay | kHookTriggerEnterExit | kHookCollisionStay | kHookCollisionEnterExit;
  const Case cases[] = {
      {"exit only", HookMaskOf<ExitsHeard>() & contacts, kHookTriggerEnterExit},
      {"through a base", HookMaskOf<ExitsHeardToo>() & contacts, kHookTriggerEnterExit},
      {"stays", HookMaskOf<StaysCounted>() & contacts, kHookTriggerStay | kHookCollisionStay},
      {"none", HookMaskOf<Drive>() & contacts, 0},
      {"all", HookMaskOf<ContactLog>() & contacts, contacts},
  };
  for (const Case& c : cases) EXPECT_EQ(c.mask, c.want) << c.what;

  GameObject* crop = Box("Crop", {0, 0, 5}, {0.4f, 0.8f, 0.4f}, nullptr, true, "Crop");
  Rigidbody* car = Car({0, 0, 0});
  car->gameObject()->AddComponent<Drive>();
  auto* exits = crop->AddComponent<ExitsHeardToo>();
  auto* stays = car->gameObject()->AddComponent<StaysCounted>();
  Step(40);  // through the crop and past it
  // The cutter clears the crop before the car's box does; sorting keeps the check independent of
  // that order.
  std::sort(exits->exits.begin(), exits->exits.end());
  EXPECT_EQ(exits->exits, (std::vector<std::string>{"Car", "Cutter"}));
  EXPECT_GT(stays->stays, 0);
  EXPECT_EQ(stays->solidStays, 0);
}

TEST_F(ContactsTest, EveryColliderOfABodyEnteringATriggerInOneStepIsReported) {
  GameObject* crop = Box("Crop", {0, 0, 5}, {3, 0.8f, 0.4f}, nullptr, true, "Crop");
  Rigidbody* car = Car({0, 0, 0}, {-0.5f, 0.5f});
  car->gameObject()->AddComponent<Drive>();
  Listen(crop);
  // Stepping stops at the first step that logs an enter, so both lines must come from that same
  // step. The crop is 3 wide and both cutter fronts are level, so they reach it together. The
  // limit of 40 ends the loop if no contact comes.
  int steps = 0;
  while (Lines("Crop trigger-enter").empty() && steps++ < 40) Step();
  const auto enters = Lines("Crop trigger-enter");
  ASSERT_EQ(enters.size(), 2u);
  EXPECT_EQ(enters[0], "Crop trigger-enter Cutter1:CarCut");
  EXPECT_EQ(enters[1], "Crop trigger-enter Cutter2:CarCut");
}

TEST_F(ContactsTest, StaticTriggersFindAKinematicBodysChildTrigger) {
  GameObject* crop = Box("Crop", {0, 0, 5}, {0.4f, 0.8f, 0.4f}, nullptr, true, "Crop");
  Rigidbody* car = Car({0, 0, 0});
  // The crop has no body and the car is now kinematic, so neither side is moved by forces, and
  // both colliders are triggers. The pair has to be reported all the same.
  car->SetKinematic(true);
  car->gameObject()->AddComponent<Drive>();
  Listen(crop);
  Step(20);
  EXPECT_EQ(Lines("Crop trigger-enter Cutter:CarCut").size(), 1u);
}

TEST_F(ContactsTest, ATriggerTurnedSolidStopsPassingThroughAndSwitchesHooks) {
  GameObject* floor = Box("Floor", {0, -0.5f, 0}, {10, 1, 10});
  Listen(floor);
  // The box's underside is at -0.1, already 0.1 inside the floor, and without gravity it hangs
  // there as a trigger.
  GameObject* gears = Box("Gears", {0, 0.4f, 0}, {1, 1, 1}, nullptr, true, "CarCut");
  auto* rb = gears->AddComponent<Rigidbody>();
  rb->SetUseGravity(false);
  Step(3);
  EXPECT_EQ(Lines("Floor trigger-enter Gears:CarCut").size(), 1u);
  // Rays skip triggers: the floor is what a ray from above finds.
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, 10, Physics::AllLayers(), &hit));
  EXPECT_EQ(hit.collider->gameObject(), floor);

  gears->GetComponent<BoxCollider>()->SetTrigger(false);
  rb->SetUseGravity(true);
  // No step has run since SetTrigger, so queries must see the collider as solid at once.
  ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, 10, Physics::AllLayers(), &hit));
  EXPECT_EQ(hit.collider->gameObject(), gears);
  Step(50);
  // The old trigger contact has to end with its own exit before the same pair counts as a solid
  // contact.
  EXPECT_EQ(Lines("Floor trigger-exit Gears:CarCut").size(), 1u);
  EXPECT_EQ(Lines("Floor collision-enter Gears:CarCut").size(), 1u);
  // Pushed out of the floor and resting on it rather than falling through.
  EXPECT_NEAR(gears->transform().position().y, 0.5f, 0.03f);
}

TEST_F(ContactsTest, ATriggerWithGravityFallsThroughTheFloor) {
  Box("Floor", {0, -0.5f, 0}, {10, 1, 10});
  GameObject* gears = Box("Gears", {0, 1, 0}, {1, 1, 1}, nullptr, true);
  gears->AddComponent<Rigidbody>();
  Step(50);
  // With its centre below -2 the box's top is under -1.5, clear of the floor's underside at -1.
  EXPECT_LT(gears->transform().position().y, -2);
}

TEST_F(ContactsTest, SolidContactCarriesTheOtherSideAndContactData) {
  GameObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10}, nullptr, false, "Plane");
  Rigidbody* ball = Body("Ball", {0, 2, 0}, {1, 1, 1});
  ContactLog* onBall = Listen(ball->gameObject());
  ContactLog* onGround = Listen(ground);
  Collision seenByBall, seenByGround;
  // The collision is copied out of the hook because the checks read it after the steps are over.
  onBall->onCollisionEnter = [&](const Collision& c) { seenByBall = c; };
  onGround->onCollisionEnter = [&](const Collision& c) { seenByGround = c; };
  Step(60);
  ASSERT_EQ(Lines("Ball collision-enter Ground:Plane").size(), 1u);
  ASSERT_EQ(Lines("Ground collision-enter Ball:").size(), 1u);
  // The ground has no Rigidbody, so the ball sees a null one and must identify the other side by
  // its collider.
  EXPECT_EQ(seenByBall.rigidbody, nullptr);
  EXPECT_EQ(seenByGround.rigidbody, ball);
  ASSERT_GT(seenByBall.contactCount, 0);
  // Each side gets the normal pointing towards itself, so the two are opposite.
  EXPECT_NEAR(seenByBall.contacts[0].normal.y, 1, 1e-3);  // pushes the ball up
  EXPECT_NEAR(seenByGround.contacts[0].normal.y, -1, 1e-3);
  EXPECT_NEAR(seenByBall.contacts[0].point.y, 0, 0.1f);
  // The velocity is the listener's own minus the other's: negative for the falling ball, positive
  // for the ground at rest.
  EXPECT_LT(seenByBall.relativeVelocity.y, -3);  // it hit the ground falling
  EXPECT_GT(seenByGround.relativeVelocity.y, 3);
  EXPECT_GT(Lines("Ball collision-stay Ground:Plane").size(), 5u);
  EXPECT_TRUE(Lines("collision-exit").empty());
}

TEST_F(ContactsTest, DisabledAndInactiveReceiversGetNoHooks) {
  GameObject* crop = Box("Crop", {0, 0, 5}, {0.4f, 0.8f, 0.4f}, nullptr, true, "Crop");
  GameObject* label = scene.CreateObject("Label", crop);  // a child object hears nothing
  Listen(label);
  Listen(crop)->SetEnabled(false);
  Rigidbody* car = Car({0, 0, 0});
  car->gameObject()->AddComponent<Drive>();
  Listen(car->gameObject());
  Step(40);
  // The trailing space matters: it matches lines where the crop is the listener, not those that
  // end in "Crop:Crop".
  EXPECT_TRUE(Lines("Crop ").empty());
  EXPECT_TRUE(Lines("Label ").empty());
  // The contacts themselves still happen; only the crop's disabled listener is silent.
  EXPECT_EQ(Lines("Car trigger-enter Crop:Crop").size(), 2u);
}

TEST_F(ContactsTest, DestroyingTheOtherObjectInsideAHookIsSafeAndEndsItsHooks) {
  GameObject* crop = Box("Crop", {0, 0, 5}, {0.4f, 0.8f, 0.4f}, nullptr, true, "Crop");
  ContactLog* onCrop = Listen(crop);
  onCrop->onTriggerEnter = [&](Collider& other) {
    if (other.CompareTag("CarCut")) scene.Destroy(crop);
  };
  Rigidbody* car = Car({0, 0, 0});
  car->gameObject()->AddComponent<Drive>();
  Listen(car->gameObject());
  const size_t objects = scene.ObjectCount();
  Step(40);
  EXPECT_EQ(scene.ObjectCount(), objects - 1);
  EXPECT_EQ(Lines("Crop trigger-enter").size(), 1u);
  EXPECT_TRUE(Lines("Crop trigger-stay").empty());
  EXPECT_TRUE(Lines("trigger-exit").empty());
  // The car still hears the cutter's contact, although the crop was destroyed in its own hook for
  // it. The car's box would arrive 0.75 units later and finds no crop, hence one line instead of
  // two.
  EXPECT_EQ(Lines("Car trigger-enter Crop:Crop").size(), 1u);
  EXPECT_EQ(world->contactPairCount(), 0u);
}

TEST_F(ContactsTest, DeactivatingTheOtherSideInsideAHookSkipsItAndReactivationEntersAgain) {
  // The crop registers first, so its side of the pair hears the contact first.
  GameObject* crop = Box("Crop", {0, 0, 2}, {3, 2, 3}, nullptr, true, "Crop");
  Rigidbody* car = Car({0, 0, 0});
  GameObject* cutter = car->gameObject()->FindChild("Cutter");
  ContactLog* onCrop = Listen(crop);
  Listen(cutter);
  // Without this flag the hook would switch the cutter off again when it comes back below.
  bool once = true;
  onCrop->onTriggerEnter = [&](Collider& other) {
    if (once && other.CompareTag("CarCut")) {
      once = false;
      other.gameObject()->SetActive(false);
    }
  };
  Step(3);
  EXPECT_EQ(Lines("Crop trigger-enter Cutter:CarCut").size(), 1u);
  // The cutter was switched off before its own side of the contact was told, so that call is
  // dropped.
  EXPECT_TRUE(Lines("Cutter ").empty());
  EXPECT_TRUE(Lines("trigger-exit Cutter").empty());
  EXPECT_FALSE(cutter->activeSelf());

  cutter->SetActive(true);
  Step(2);
  // Two in total: the first contact and a fresh one after reactivation, though nothing has moved.
  EXPECT_EQ(Lines("Crop trigger-enter Cutter:CarCut").size(), 2u);
  EXPECT_EQ(Lines("Cutter trigger-enter Crop:Crop").size(), 1u);
  EXPECT_TRUE(Lines("trigger-exit").empty());
}

TEST_F(ContactsTest, DestroyingABodyInContactGivesNoExitToAnyone) {
  GameObject* crop = Box("Crop", {0, 0, 1}, {3, 2, 3}, nullptr, true, "Crop");
  Listen(crop);
  Rigidbody* car = Car({0, 0, 0});
  Listen(car->gameObject());
  Step(2);
  // Shows that the contact was really under way, otherwise the missing exit below would prove
  // nothing.
  EXPECT_FALSE(Lines("Crop trigger-stay").empty());
  scene.Destroy(car->gameObject());
  Step(3);
  EXPECT_TRUE(Lines("exit").empty());
  EXPECT_EQ(world->bodyCount(), 0u);
  // The crop's collider is the one left; the cutter's went with its parent.
  EXPECT_EQ(world->colliderCount(), 1u);
  EXPECT_EQ(world->contactPairCount(), 0u);
}

}  // namespace
}  // namespace swathe::test
