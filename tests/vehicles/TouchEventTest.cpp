#include <gtest/gtest.h>

#include "platform/base/Log.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/Scene.hpp"
#include "vehicles/TouchEvent.hpp"

namespace swathe {
namespace {

class TouchEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::Reset();
    Log::ClearCapture();
    scene.AddSystem<InputSystem>();
    touch = scene.CreateObject("Player")->AddComponent<TouchEvent>();
    scene.Frame(1.0 / 60);
  }
  void TearDown() override { Input::Reset(); }
  // One frame with the finger at x (y fixed) and the given action.
  void Down(float x, float y = 500) {
    Input::InjectTouchDown(0, {x, y});
    scene.Frame(1.0 / 60);
  }
  void Move(float x, float y = 500) {
    Input::InjectTouchMove(0, {x, y});
    scene.Frame(1.0 / 60);
  }
  void Up(float x) {
    Input::InjectTouchUp(0, {x, 500});
    scene.Frame(1.0 / 60);
  }
  Scene scene;
  TouchEvent* touch = nullptr;
};

TEST_F(TouchEventTest, TapLogsBeginAndEndAndLeavesNoDirection) {
  Down(300);
  Up(300);
  EXPECT_EQ(touch->MoveDirection, 0);
  EXPECT_TRUE(Log::Contains("Click begin && Drag begin"));
  EXPECT_TRUE(Log::Contains("Click over && Drag over"));
}

TEST_F(TouchEventTest, DirectionFlipsOnlyWhenCrossingTheReferencePoint) {
  Down(500);
  Move(400);  // 100 px left
  EXPECT_EQ(touch->MoveDirection, -1);
  EXPECT_EQ(touch->lastPos.x, 400);
  Move(380);
  EXPECT_EQ(touch->lastPos.x, 400);  // same direction: the reference point stays
  Move(430);                         // back right, past 400 where "left" was taken
  EXPECT_EQ(touch->MoveDirection, 1);
  EXPECT_EQ(Log::Count("Turn left"), 1u);
  EXPECT_EQ(Log::Count("Turn right"), 1u);
  Up(430);
  EXPECT_EQ(touch->MoveDirection, 0);
  EXPECT_EQ(touch->currentVector, TouchEvent::slideVector::nullVector);
}

TEST_F(TouchEventTest, SlideLeftThenBackHalfwayKeepsLeft) {
  Down(500);
  Move(450);
  Move(400);  // left taken at 450, then 400 is still left: the point stays at 450
  EXPECT_EQ(touch->lastPos.x, 450);
  Move(440);  // back right by 40 px, not past 450
  EXPECT_EQ(touch->MoveDirection, -1);
  Move(460);  // crosses 450
  EXPECT_EQ(touch->MoveDirection, 1);
}

TEST_F(TouchEventTest, OffsetTimeDelaysJudgement) {
  touch->offsetTime = 0.1f;
  Down(500);
  for (int i = 0; i < 6; ++i) Move(500 - 10.0f * (i + 1));  // 0.1 s: not more than offsetTime
  EXPECT_EQ(touch->MoveDirection, 0);
  Move(420);
  EXPECT_EQ(touch->MoveDirection, -1);
}

TEST_F(TouchEventTest, VerticalMovesAndSecondFingersChangeNothing) {
  Down(500);
  Move(500, 300);
  EXPECT_EQ(touch->MoveDirection, 0);
  Move(400);
  EXPECT_EQ(touch->MoveDirection, -1);
  Input::InjectTouchDown(1, {100, 100});
  scene.Frame(1.0 / 60);
  Move(600);  // two fingers down: ignored
  EXPECT_EQ(touch->MoveDirection, -1);
  Input::InjectTouchUp(0, {600, 500});
  scene.Frame(1.0 / 60);  // the end comes with two touches: ignored too
  EXPECT_EQ(touch->MoveDirection, -1);
}

}  // namespace
}  // namespace swathe
