// What the renderer draws, kept in module-level lists that render components
// join in OnEnable and leave in OnDisable (and in their destructors). Headless
// runs have no renderer; the lists then cost a push and a swap-remove per
// enable/disable and nothing per frame.
//
// Hazard: the lists hold raw pointers. They are valid only because every
// component removes itself before it dies; never keep an entry beyond a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/Math.hpp"
#include "platform/render/Meshes.hpp"

namespace swathe {

class Transform;
class Scene;
class MeshRenderer;
class Camera;
class ParticleSystem;
class TrailRenderer;
class BlobShadow;
class RenderSettings;

// Per-instance data as the GPU reads it: the top three rows of the world
// matrix (row-major) and the colour (rgb, a = emission 0..1).
struct InstanceData {
  float rows[12];
  float color[4];
};

// One mesh renderer, with its world pose cached until its transform's
// change stamp moves.
struct MeshEntry {
  MeshRenderer* owner;
  const Transform* transform;
  const Scene* scene;
  uint64_t stamp;  // 0: not computed yet
  MeshId mesh;
  bool visible;  // inside the view at the last frame drawn
  Vec4 sphere;   // world bounding sphere (centre, radius)
  InstanceData instance;
};

class RenderWorld {
 public:
  static RenderWorld& Get();

  std::vector<MeshEntry> meshes;
  // Per mesh id: grows when an entry drawing that mesh comes, goes or changes
  // colour, so a renderer copies again only the instances of those meshes
  // (one changed instance must not send all 15,000 back to the GPU).
  std::vector<uint64_t> meshVersions;
  void TouchMesh(MeshId id) {
    if (id < 0) return;
    if (static_cast<size_t>(id) >= meshVersions.size())
      meshVersions.resize(static_cast<size_t>(id) + 1, 0);
    ++meshVersions[static_cast<size_t>(id)];
  }
  std::vector<Camera*> cameras;
  std::vector<ParticleSystem*> particles;
  std::vector<TrailRenderer*> trails;
  std::vector<BlobShadow*> shadows;
  std::vector<RenderSettings*> settings;

  // When set, the colour a mesh renderer is drawn in: the game's colour
  // palettes (for colour-blind players) recolour by what an object is. Unset,
  // every renderer draws its own colour. After changing it, RefreshAll.
  std::function<Color(const MeshRenderer&)> recolour;
  // Sends every renderer's colour again (a palette change shows at once).
  void RefreshAll();

  // Mesh entries: the owner keeps the returned index; removal moves the last
  // entry into the hole and tells its owner.
  int AddMesh(MeshRenderer* owner);
  void RemoveMesh(int index);

  template <class T>
  static void Add(std::vector<T*>& list, T* item) {
    for (T* t : list)
      if (t == item) return;
    list.push_back(item);
  }
  template <class T>
  static void Remove(std::vector<T*>& list, T* item) {
    // Order matters for cameras and settings (first enabled wins), so erase in place.
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i] == item) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }
};

}  // namespace swathe
