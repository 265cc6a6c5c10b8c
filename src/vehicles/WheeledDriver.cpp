/*
 * Looks up its sibling components once in Start, then turns their state and the input axes into
 * one EngineController::Move call a physics step. Without an engine the step does nothing; without
 * a player it counts as not driving.
 */
#include "vehicles/WheeledDriver.hpp"

#include <algorithm>

#include "platform/input/Input.hpp"
#include "vehicles/EngineController.hpp"
#include "vehicles/PlayerController.hpp"
#include "vehicles/TouchEvent.hpp"

namespace swathe {

void WheeledDriver::Start() {
  engine_ = GetComponent<EngineController>();
  player_ = GetComponent<PlayerController>();
  touch_ = GetComponent<TouchEvent>();
}

void WheeledDriver::FixedUpdate() {
  EngineController* engine = engine_.Get();
  if (!engine) return;
  const PlayerController* player = player_.Get();
  const bool driving = player && player->isClick && !player->isDamage;
  if (!driving) {
    steering_ = footbrake_ = 0;
    handbrake_ = 1;
    engine->Move(0, 0, 0, 1);
    return;
  }
  float steer = 0;
  if (const TouchEvent* t = touch_.Get()) steer = t->MoveDirection;
  // Any slide wins; the axis steers only while the slide is 0.
  if (steer == 0) steer = Input::GetAxisRaw("Horizontal");
  steering_ = steer;
  // Drops the positive half: -0.6 stays -0.6, +1 becomes 0.
  footbrake_ = std::min(0.0f, Input::GetAxisRaw("Vertical"));
  handbrake_ = Input::GetAxisRaw("Handbrake");
  engine->Move(steering_, 1, footbrake_, handbrake_);
}

}  // namespace swathe
