#include "core/GameModule.hpp"

#include "core/DataManager.hpp"
#include "core/ObjectPooler.hpp"
#include "core/PrefabManager.hpp"
#include "platform/scene/Registry.hpp"

namespace swathe {

void RegisterGameComponents() {
  ComponentRegistry::Register<DataManager>("DataManager");
  ComponentRegistry::Register<ObjectPooler>("ObjectPooler");
  ComponentRegistry::Register<PrefabManager>("PrefabManager");
}

}  // namespace swathe
