#include "app/Components.hpp"

#include "core/GameModule.hpp"
#include "platform/scene/Scene.hpp"

namespace swathe {

void RegisterAllComponents() { RegisterGameComponents(); }

std::optional<std::string> LoadAssetData(const std::filesystem::path& /*assetsDir*/) {
  return std::nullopt;
}

void AddEngineSystems(Scene& /*scene*/) {}

}  // namespace swathe
