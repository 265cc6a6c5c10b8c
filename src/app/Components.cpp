#include "app/Components.hpp"

#include <filesystem>

#include "app/GameModule.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/audio/AudioClip.hpp"
#include "platform/input/Input.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/services/ServiceSdks.hpp"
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

// Blob shadows find the track below a vehicle with a physics ray against the
// "Plane" layer; without that layer they lie on the vehicle's own base plane.
void UseTrackForShadows(Renderer& renderer) {
  const LayerMask ground = Physics::LayerMaskFor("Plane");
  if (ground.bits == 0) return;
  renderer.SetGroundProbe([ground](const Vec3& from, float maxDistance, Vec3& point, Vec3& normal) {
    // From a little above, so an origin resting on the ground still sees it.
    RaycastHit hit;
    if (!Physics::Raycast(from + Vec3(0, 0.5f, 0), Vec3(0, -1, 0), maxDistance + 0.5f, ground,
                          &hit))
      return false;
    point = hit.point;
    normal = hit.normal;
    return true;
  });
}

void AddEngineSystems(Scene& scene) {
  Input::Reset();
  scene.AddSystem<InputSystem>();
  scene.AddSystem<UiSystem>(scene);
  scene.AddSystem<PhysicsWorld>(scene);
  scene.AddSystem<ServicesSystem>();
}

}  // namespace swathe
