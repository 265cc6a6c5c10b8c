#include "vehicles/TouchEvent.hpp"

#include <algorithm>

#include "core/ComfortSettings.hpp"
#include "platform/base/Log.hpp"
#include "platform/base/Screen.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Time.hpp"

namespace swathe {

// The comfort choice of a slide length: the steer follows the finger, full at
// `full` pixels from where it went down. A finger that slides on past that
// drags the reference point along, so turning back answers at once.
void TouchEvent::SlideToSteer(const Touch& touch, float full) {
  switch (touch.phase) {
    case TouchPhase::Began:
      lastPos = currentPos = touch.position;
      MoveDirection = 0;
      break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: {
      currentPos = touch.position;
      const float d = (currentPos.x - lastPos.x) / std::max(full, 1.0f);
      if (d > 1) lastPos.x = currentPos.x - full;
      if (d < -1) lastPos.x = currentPos.x + full;
      MoveDirection = std::clamp(d, -1.0f, 1.0f);
      currentVector = MoveDirection < 0   ? slideVector::left
                      : MoveDirection > 0 ? slideVector::right
                                          : slideVector::nullVector;
      break;
    }
    case TouchPhase::Ended:
    case TouchPhase::Canceled:
      MoveDirection = 0;
      currentVector = slideVector::nullVector;
      break;
  }
}

void TouchEvent::Update() {
  if (judgedFrame_ == Time::frameCount()) return;
  judgedFrame_ = Time::frameCount();
  Judge();
}

float TouchEvent::SteerNow() {
  // A disabled component judges nothing and keeps its last direction.
  if (isActiveAndEnabled()) Update();
  return MoveDirection;
}

void TouchEvent::Judge() {
  if (Input::touchCount() != 1) return;
  const Touch touch = Input::GetTouch(0);
  if (const float share = ComfortSettings::SlideShare(); share > 0) {
    SlideToSteer(touch, share * static_cast<float>(Screen::width()));
    return;
  }
  switch (touch.phase) {
    case TouchPhase::Began:
      lastPos = currentPos = touch.position;
      timer = 0;
      Log::Info("Click begin && Drag begin");
      break;
    case TouchPhase::Moved:
      currentPos = touch.position;
      // The frame's length, also when the vehicle asks from inside a physics step.
      timer += scene().clock().deltaTime;
      if (timer > offsetTime) {
        if (currentPos.x < lastPos.x) {
          // A move in the direction already held keeps the reference point.
          if (currentVector == slideVector::left) return;
          currentVector = slideVector::left;
          MoveDirection = -1;
          Log::Info("Turn left");
        }
        if (currentPos.x > lastPos.x) {
          if (currentVector == slideVector::right) return;
          currentVector = slideVector::right;
          MoveDirection = 1;
          Log::Info("Turn right");
        }
        lastPos = currentPos;
        timer = 0;
      }
      break;
    case TouchPhase::Ended:
      MoveDirection = 0;
      currentVector = slideVector::nullVector;
      Log::Info("Click over && Drag over");
      break;
    case TouchPhase::Stationary:
    case TouchPhase::Canceled:
      break;
  }
}

}  // namespace swathe
