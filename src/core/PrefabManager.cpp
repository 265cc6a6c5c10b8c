#include "core/PrefabManager.hpp"

#include <set>

#include "core/ObjectPooler.hpp"

namespace swathe {

PrefabManager* PrefabManager::Instance = nullptr;

std::string PrefabManager::CheckData() const {
  std::set<std::string> seen;
  for (const KnifeData& k : cutterDatas) {
    if (!seen.insert(k.id).second) return "the cutter id \"" + k.id + "\" is used twice";
  }
  return {};
}

void PrefabManager::Awake() { Instance = this; }

void PrefabManager::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

const TemplateOf<GameObject>* PrefabManager::GetCutterPrefabByID(const std::string& id) const {
  const TemplateOf<GameObject>* found = nullptr;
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
  if (ObjectPooler::instance) ObjectPooler::instance->DestroyGameObject(obj);
}

}  // namespace swathe
