#include "vehicles/PlayerAIManager.hpp"

#include <string>

#include "core/PrefabManager.hpp"
#include "platform/base/Random.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Time.hpp"
#include "ui/UIManager.hpp"
#include "vehicles/AIController.hpp"

namespace swathe {

ManagerRef<PlayerAIManager> PlayerAIManager::Instance;

void PlayerAIManager::Awake() {
  Instance = this;
  playerAIs.clear();
}

void PlayerAIManager::InitAIPlayer() {
  ResetAICars();
  knockouts = 0;
  fenceCrashes = 0;
  PrefabManager* prefabs = PrefabManager::Instance.Get();
  if (!prefabs) return;
  for (int i = 0; i < AIMaxNums; ++i) {
    AIController* ai = prefabs->GetPlayerAIObj();
    if (!ai) return;
    ai->gameObject()->SetName("Player" + std::to_string(i));
    ai->gameObject()->SetParent(gameObject(), true);
    ai->transform().SetLocalPosition(AIPos(i));
    playerAIs.emplace_back(ai);
  }
}

void PlayerAIManager::ResetAICars() {
  if (playerAIs.empty()) return;
  for (const Ref<AIController>& ref : playerAIs) {
    AIController* ai = ref.Get();
    if (!ai) continue;
    // A knock-out's slow motion runs on its opponent: it ends here, not at
    // the end of the frame when the opponent goes.
    ai->StopAllRoutines();
    scene().Destroy(ai->gameObject());
    if (UIManager* ui = ai->GetComponent<UIManager>()) ui->DestroySelf();
  }
  playerAIs.clear();
  // Only knock-outs slow the game down; with their opponents gone it runs at full speed.
  Time::SetTimeScale(1);
}

Vec3 PlayerAIManager::AIPos(int id) {
  const float x = static_cast<float>(id < 2 ? id - 2 : id - 1);
  const float z = static_cast<float>(Random::Range(0, 3));
  return Vec3(x, 0, z);
}

}  // namespace swathe
