// WheeledDriver: the player's hands on the wheeled car. Every physics step it
// drives the car's EngineController through Move: the steer from the slide
// (TouchEvent) or else the "Horizontal" axis, the throttle always open once
// the race runs, the foot brake from the "Vertical" axis held down (down
// arrow, S, the left trigger) and the handbrake from the "Handbrake" axis
// (space, the pad's south button). Before the start and after a crash the
// handbrake holds the car where it stands.
//
// It sits on the car with PlayerController (wheelDriven on), which keeps the
// race rules: the start, crops, fences, pads. The slide is read as
// TouchEvent left it at the end of the last frame (physics steps run before
// the frame's updates); the axes are this frame's.
#pragma once

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class EngineController;
class PlayerController;
class TouchEvent;

class WheeledDriver : public Component {
 public:
  void Start() override;
  void FixedUpdate() override;

  // What the last step handed to Move, for the sound, tests and tools.
  float steering() const { return steering_; }
  float footbrake() const { return footbrake_; }
  float handbrake() const { return handbrake_; }

 private:
  Ref<EngineController> engine_;
  Ref<PlayerController> player_;
  Ref<TouchEvent> touch_;
  float steering_ = 0, footbrake_ = 0, handbrake_ = 0;
};

}  // namespace swathe
