// Track hazards and boosts. WorldBridge crashes the player's cutter;
// planeAddSpeed pushes touching vehicles upward every physics step; WorldFence
// and PlaneTrigger only mark pieces (fences act through their "Fence" tag).
#pragma once

#include "platform/scene/Component.hpp"

namespace swathe {

class WorldBridge : public Component {
 public:
  void OnTriggerEnter(Collider& other) override;
};

class planeAddSpeed : public Component {
 public:
  // Every step of the contact, its first one included.
  void OnCollisionEnter(const Collision& collision) override { Push(collision); }
  void OnCollisionStay(const Collision& collision) override { Push(collision); }

 private:
  void Push(const Collision& collision);
};

class WorldFence : public Component {};
class PlaneTrigger : public Component {};

}  // namespace swathe
