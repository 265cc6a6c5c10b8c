/*
 * Hands out run-time objects by two paths: vehicles and nameplates are instantiated new from the
 * templates held here, while effects and grass are borrowed from ObjectPooler and go back through
 * RecyclePoolObj. Instance is set in Awake, so code that goes through it has to run later. Lookups
 * that find nothing give null, which callers must expect.
 */
#include "core/PrefabManager.hpp"

#include <algorithm>
#include <set>

#include "core/DataManager.hpp"
#include "core/ObjectPooler.hpp"
#include "core/PlayerVehicle.hpp"
#include "platform/base/Random.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/ParticleSystem.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "track/WorldGrass.hpp"
#include "ui/BloodUI.hpp"
#include "vehicles/AIController.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {

ManagerRef<PrefabManager> PrefabManager::Instance;

std::string PrefabManager::CheckData() const {
  std::set<std::string> seen;
  for (const KnifeData& k : cutterDatas) {
    if (!seen.insert(k.id).second) return "the cutter id \"" + k.id + "\" is used twice";
  }
  return {};
}

void PrefabManager::Fields(FieldVisitor& v) {
  v("cutterDatas", cutterDatas);
  v("AI", AI);
  v("player", player);
  v("wheeledPlayer", wheeledPlayer);
  v("effectHurt", effectHurt);
  v("bloodUIPrefab", bloodUIPrefab);
}

void PrefabManager::Awake() { Instance = this; }

PlayerController* PrefabManager::GetPlayerCutterPrefab() {
  if (wheeledPlayer && CurrentPlayerVehicle() == PlayerVehicle::Wheeled)
    return Instantiate(scene(), wheeledPlayer);
  // The vehicle wears the chosen cutter: made from that cutter's template when
  // its record has one that is a vehicle, else from the first player template.
  const TemplateOf<GameObject>* chosen = GetCutterPrefabByID(DataManager::CurrentKnife());
  // Only a template with a PlayerController on its root counts as a vehicle; any other falls
  // through to the player list.
  if (chosen && chosen->def()->RootPrototype<PlayerController>()) {
    if (GameObject* g = Instantiate(scene(), *chosen)) return g->GetComponent<PlayerController>();
  }
  if (player.empty()) return nullptr;
  return Instantiate(scene(), player.front());
}

AIController* PrefabManager::GetPlayerAIObj() {
  // Five templates are drawn; a shorter list draws over what it has.
  const int count = std::min(static_cast<int>(AI.size()), 5);
  if (count == 0) return nullptr;
  // The draw indexes AI, so it must stay below count: with three templates it is 0, 1 or 2, and
  // the chair case below cannot come up.
  const int draw = Random::Range(0, count);
  AIController* ai = Instantiate(scene(), AI[static_cast<size_t>(draw)]);
  if (ai && draw == 4) {
    if (GameObject* model = ai->playerModel.Get()) {
      if (auto* anim = model->GetComponentInChildren<Animator>(true)) anim->Play("OnChair");
    }
  }
  return ai;
}

BloodUI* PrefabManager::GetBloodUIObj() { return Instantiate(scene(), bloodUIPrefab); }

ParticleSystem* PrefabManager::GetGrassEffectPrefabByName(const std::string& name) {
  if (!ObjectPooler::instance) return nullptr;
  // A pool with every object in use grows by one, so null here means an unknown name, not a busy
  // pool.
  GameObject* g = ObjectPooler::instance->GetPooledGameObject(name);
  return g ? g->GetComponentInChildren<ParticleSystem>(true) : nullptr;
}

WorldGrass* PrefabManager::GetGrassPrefabByName(const std::string& name) {
  if (!ObjectPooler::instance) return nullptr;
  GameObject* g = ObjectPooler::instance->GetPooledGameObject(name);
  return g ? g->GetComponentInChildren<WorldGrass>(true) : nullptr;
}

const TemplateOf<GameObject>* PrefabManager::GetCutterPrefabByID(const std::string& id) const {
  const TemplateOf<GameObject>* found = nullptr;
  // There is no break on a match: if the last record with a repeated id has an empty template, the
  // result is null, not the earlier record's template.
  for (const KnifeData& k : cutterDatas)
    if (k.id == id) found = &k.cutterPrefab;
  return (found && *found) ? found : nullptr;
}

const TemplateOf<GameObject>* PrefabManager::GetPlayerPrefabByID(int id) const {
  if (id < 0 || id >= static_cast<int>(cutterDatas.size())) return nullptr;
  const TemplateOf<GameObject>& t = cutterDatas[static_cast<size_t>(id)].cutterPrefab;
  return t ? &t : nullptr;
}

void PrefabManager::RecyclePoolObj(GameObject* obj) {
  // The pooler destroys an object that no pool made instead of parking it; without a pooler the
  // object is left untouched.
  if (ObjectPooler::instance) ObjectPooler::instance->DestroyGameObject(obj);
}

}  // namespace swathe
