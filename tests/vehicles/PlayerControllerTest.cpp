#include <gtest/gtest.h>

#include "support/RaceFixture.hpp"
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

}  // namespace
}  // namespace swathe
