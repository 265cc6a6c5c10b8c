#include <gtest/gtest.h>

#include "platform/physics/Collider.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/scene/Time.hpp"
#include "support/RaceFixture.hpp"
#include "support/RaceTest.hpp"
#include "vehicles/PlayerController.hpp"
#include "vehicles/TouchEvent.hpp"

namespace swathe {
namespace {

// Whatever order the template lists the touch component and the controller in,
// a slide steers the vehicle in the frame it is judged: a vehicle that read the
// touch before it was judged would steer on the last frame's input.
class SteerOrderTest : public test::RaceFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(SteerOrderTest, ASlideSteersInTheFrameItIsJudged) {
  playerTemplate = GetParam() ? "Car" : "CarTouchLast";
  Load();
  UntilLoaded();
  gm().StartNewGame();
  Frames(2);
  ASSERT_EQ(player().movement.x, 0);

  Input::InjectTouchDown(0, {640, 500});
  Frames(1);
  Input::InjectTouchMove(0, {540, 500});
  Frames(1);
  ASSERT_EQ(player().GetComponent<TouchEvent>()->MoveDirection, -1);
  EXPECT_FLOAT_EQ(player().movement.x, -PlayerController::kSideSpeed);

  Input::InjectTouchUp(0, {540, 500});
  Frames(1);
  EXPECT_EQ(player().movement.x, 0) << "the lifted finger stops the steer in the same frame";
}

INSTANTIATE_TEST_SUITE_P(ComponentOrders, SteerOrderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "TouchFirst" : "ControllerFirst";
                         });

TEST_F(RaceTest, AFenceAheadCrashesThePlayerAndLosesTheRace) {
  extra = R"(, {"name": "Wall", "tag": "Fence", "position": [0, 2, -12],
                "components": [{"type": "BoxCollider", "size": [6, 6, 0.5]}]})";
  StartRace();
  RunUntilOver(3);
  EXPECT_TRUE(Log::Contains("-----PlayerDie----"));
  EXPECT_TRUE(player().isDamage);
  EXPECT_EQ(gm().mGameState, E_GameState::OverGame);
  // The gears were knocked loose: solid and falling.
  GameObject* gears = player().gears.Get();
  EXPECT_FALSE(gears->GetComponent<BoxCollider>()->isTrigger());
  EXPECT_TRUE(gears->GetComponent<Rigidbody>()->useGravity());
  Frames(60);
  EXPECT_EQ(gm().lastResult(), 0);
  // A crashed vehicle stops: its speeds stay frozen.
  const float speed = player().currentSpeedZ;
  Frames(10);
  EXPECT_EQ(player().currentSpeedZ, speed);
}

TEST_F(RaceTest, SpeedPadKicksOncePerContact) {
  extra =
      R"(, {"name": "Pad", "tag": "AddSpeed", "position": [0, 2.5, -14], "rotation": [9.4623, 0, 0],
                "components": [{"type": "BoxCollider", "size": [4, 0.2, 3]}]})";
  StartRace();
  float maxUp = 0;
  for (int i = 0; i < 60; ++i) {
    Frames(1);
    maxUp = std::max(maxUp, player().GetComponent<Rigidbody>()->velocity().y);
  }
  EXPECT_EQ(Log::Count("-----PlayerAddSpeed----"), 1u);
  EXPECT_GT(maxUp, 5.0f);  // 150000 over one 1/60 s step on 200 kg: 12.5 up
}

TEST_F(RaceTest, SpeedsArePerSecondOfGameTimeSoSlowMotionSlowsTheVehicle) {
  StartRace();
  Input::InjectAxis("Horizontal", 0.4f);
  Frames(1);
  // 40 % of the side speed, but the full tilt: the tilt looks only at the sign.
  EXPECT_EQ(player().moveFoward, Vec3(0, 0, PlayerController::kForwardSpeed));
  EXPECT_NEAR(player().movement.x, 0.4f * PlayerController::kSideSpeed, 1e-6);
  EXPECT_LT(AngleDegrees(player().targetAngels, EulerDegrees(0, 15, -5)), 1e-3f);
  // A real second at full speed, then one at a fifth of it.
  const auto travel = [&](float scale) {
    Time::SetTimeScale(scale);
    const Vec3 from = player().transform().position();
    Frames(60);
    return player().transform().position() - from;
  };
  const Vec3 full = travel(1.0f);
  const Vec3 slow = travel(0.2f);
  Time::SetTimeScale(1.0f);
  EXPECT_NEAR(full.z, PlayerController::kForwardSpeed, 0.05f);
  EXPECT_NEAR(full.x, 0.4f * PlayerController::kSideSpeed, 0.01f);
  EXPECT_NEAR(slow.z, 0.2f * PlayerController::kForwardSpeed, 0.05f);
  EXPECT_NEAR(slow.x, 0.2f * 0.4f * PlayerController::kSideSpeed, 0.01f);
  // The touch slide wins over the axis when it has a direction.
  player().GetComponent<TouchEvent>()->MoveDirection = -1;
  Frames(1);
  EXPECT_LT(player().movement.x, 0);
}

TEST_F(RaceTest, BeforeTheStartTheVehicleStandsButItsSteeringTilts) {
  Load();
  UntilLoaded();
  Frames(60);  // settle on the ground
  const float z = player().transform().position().z;
  Input::InjectAxis("Horizontal", -1);
  Frames(30);
  EXPECT_NEAR(player().transform().position().z, z, 0.05f);
  EXPECT_EQ(player().moveFoward, Vec3(0));
  GameObject* steer = player().YuGangRotate.Get();
  EXPECT_GT(AngleDegrees(steer->transform().rotation(), Quat(1, 0, 0, 0)), 5.0f);
}

}  // namespace
}  // namespace swathe
