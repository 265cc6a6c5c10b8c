/*
 * Enters five component classes in the engine's registry. Each string is the name data files use,
 * so changing one breaks files that still hold the old name.
 */
#include "core/GameModule.hpp"

#include "core/DataManager.hpp"
#include "core/ObjectPooler.hpp"
#include "core/PrefabManager.hpp"
#include "core/SoundManager.hpp"
#include "vehicles/TouchEvent.hpp"
#include "platform/scene/Registry.hpp"

namespace swathe {

void RegisterGameComponents() {
  ComponentRegistry::Register<DataManager>("DataManager");
  ComponentRegistry::Register<ObjectPooler>("ObjectPooler");
  ComponentRegistry::Register<PrefabManager>("PrefabManager");
  ComponentRegistry::Register<SoundManager>("SoundManager");
  ComponentRegistry::Register<TouchEvent>("TouchEvent");
}

}  // namespace swathe
