// TouchEvent: turns a one-finger horizontal slide into a steering value,
// MoveDirection: -1 (left), +1 (right) or 0 (none yet, or the finger lifted).
// A direction holds until the finger crosses back over the point where it
// was taken.
//
// The vehicle reads the steer in the same phase (Update) as this judges it, so
// the judgement runs once a frame for whichever comes first: the vehicle asks
// through SteerNow(), which judges this frame's touch if Update has not yet.
// The order of the two components on the object does not matter.
#pragma once

#include <cstdint>

#include "platform/base/Math.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/Component.hpp"

namespace swathe {

class TouchEvent : public Component {
 public:
  enum class slideVector { nullVector = 0, left = 1, right = 2 };

  Vec2 lastPos{0, 0};
  Vec2 currentPos{0, 0};
  slideVector currentVector = slideVector::nullVector;
  float timer = 0;
  float offsetTime = 0;  // time that must pass before a movement is judged
  float MoveDirection = 0;

  void Fields(FieldVisitor& v) override { v("offsetTime", offsetTime); }
  void Update() override;
  // MoveDirection with this frame's touch judged (at most once a frame).
  float SteerNow();

 private:
  void Judge();
  uint64_t judgedFrame_ = 0;  // frames count from 1
  void SlideToSteer(const Touch& touch, float full);
};

}  // namespace swathe
