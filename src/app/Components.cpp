#include "app/Components.hpp"

#include <filesystem>

#include "core/GameModule.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/audio/AudioClip.hpp"
#include "platform/input/Input.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/ui/UiSystem.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {

void RegisterAllComponents() {
  RegisterAudioComponents();
  RegisterPhysicsComponents();
  RegisterRenderComponents();
  RegisterUiComponents();
  RegisterGameComponents();
}

std::optional<std::string> LoadAssetData(const std::filesystem::path& assetsDir) {
  // Sound recipes come first: templates name their clips and are checked against them.
  AudioClips::Clear();
  const std::filesystem::path sounds = assetsDir / "sounds.json";
  std::error_code ec;
  if (std::filesystem::exists(sounds, ec)) {
    if (auto err = AudioClips::LoadFile(sounds.string())) return "bad game data: " + *err;
  }
  return std::nullopt;
}

void AddEngineSystems(Scene& scene) {
  Input::Reset();
  scene.AddSystem<InputSystem>();
  scene.AddSystem<UiSystem>(scene);
  scene.AddSystem<PhysicsWorld>(scene);
}

}  // namespace swathe
