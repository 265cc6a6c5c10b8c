// Wires the engine modules and the game into one program: component types for
// the data files, asset data that templates refer to, and the scene systems.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace swathe {

class Renderer;
class Scene;

// Registers every engine and game component type (safe to call again).
void RegisterAllComponents();
// Loads the data that templates name by text (sound recipes, sprites); an error message or none.
std::optional<std::string> LoadAssetData(const std::filesystem::path& assetsDir);
// Blob shadows find the track below a vehicle with a physics ray against the
// "Plane" layer; without that layer they lie on the vehicle's own base plane.
void UseTrackForShadows(Renderer& renderer);
// Adds the systems every run has (physics, input); the renderer is the window's business.
void AddEngineSystems(Scene& scene);

}  // namespace swathe
