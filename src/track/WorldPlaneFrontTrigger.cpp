/*
 * Acts on the player's first contact only, passing on the gear count at once and the touch flag
 * after a delay.
 */
#include "track/WorldPlaneFrontTrigger.hpp"

#include "core/GameManager.hpp"
#include "platform/physics/Collider.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {

void WorldPlaneFrontTrigger::OnTriggerEnter(Collider& other) {
  if (isTrigger || !other.CompareTag("Player")) return;
  isTrigger = true;
  if (auto* vehicle = other.GetComponent<PlayerController>()) vehicle->extendGearCount = gearCount;
  // Copied to a local, so the delayed call reads nothing from this trigger.
  const bool touch = canTouch;
  DelayActoin(0.1f, [touch] {
    if (GameManager::Instance) GameManager::Instance->CanTouch = touch;
  });
}

}  // namespace swathe
