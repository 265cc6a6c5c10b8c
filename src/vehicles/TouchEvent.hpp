// TouchEvent: turns a one-finger horizontal slide into a steering value,
// MoveDirection: -1 (left), +1 (right) or 0 (none yet, or the finger lifted).
// A direction holds until the finger crosses back over the point where it
// was taken.
#pragma once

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

 private:
  void SlideToSteer(const Touch& touch, float full);
};

}  // namespace swathe
