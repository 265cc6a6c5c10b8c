#include "track/WorldOtherSide.hpp"

#include "core/GameManager.hpp"
#include "platform/scene/Scene.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {

void WorldOtherSide::FixedUpdate() {
  GameManager* gm = GameManager::Instance.Get();
  PlayerController* player = gm ? gm->mPlayer.Get() : nullptr;
  if (!player) return;
  // Asked again every step until it goes; the first request sets the time.
  if (player->transform().position().z - transform().position().z > kPassedBy)
    scene().Destroy(gameObject(), kLinger);
}

}  // namespace swathe
