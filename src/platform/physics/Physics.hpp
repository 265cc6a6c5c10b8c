// Physics queries and layer masks, answered by the current scene's PhysicsWorld.
// Distances in world units. A RaycastHit's collider pointer is valid until the
// collider is disabled or destroyed; do not keep it past the current frame.
//
// Raycasts skip triggers unless asked (QueryTriggers::Hit): the game's rays look
// for the ground, cars and fences, and a field of triggers must not hide
// the ground under it. A ray that starts inside a shape does not report it.
#pragma once

#include <cstddef>
#include <limits>
#include <string_view>

#include "platform/base/Math.hpp"
#include "platform/scene/Fields.hpp"

namespace swathe {

class Collider;
class Rigidbody;
class Scene;
struct SceneSettings;

enum class QueryTriggers { Ignore, Hit };

struct RaycastHit {
  float distance = 0;    // from the ray's origin along its (normalised) direction
  Vec3 point{0, 0, 0};   // world position of the hit
  Vec3 normal{0, 0, 0};  // surface normal at the hit, unit length
  Collider* collider = nullptr;

  Rigidbody* rigidbody() const;
};

inline constexpr float kRayInfinity = std::numeric_limits<float>::infinity();

// One ray of a fan cast from a common origin (Physics::RaycastFan): what to
// cast, and what it met.
struct FanRay {
  Vec3 direction{0, 0, 1};
  float maxDistance = kRayInfinity;
  bool found = false;
  RaycastHit hit;
};

class Physics {
 public:
  // Casts from `origin` along `direction` (any length but zero) up to
  // `maxDistance` against colliders whose object's layer is in `layerMask`.
  // Fills `hit` (when given) with the nearest hit. False without a world.
  static bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kRayInfinity,
                      LayerMask layerMask = {}, RaycastHit* hit = nullptr,
                      QueryTriggers triggers = QueryTriggers::Ignore);

  // Casts every ray of `rays` from `origin`, each answered (found, hit) just
  // as its own Raycast would answer it, in one walk of the world's trees for
  // all of them: for a fan of short rays that look at the same layers.
  static void RaycastFan(const Vec3& origin, FanRay* rays, size_t count, LayerMask layerMask,
                         QueryTriggers triggers = QueryTriggers::Ignore);

  // The mask of the current scene's layer with this name; empty when no layer bears it.
  static LayerMask LayerMaskFor(std::string_view layerName);
  // Every layer.
  static constexpr LayerMask AllLayers() { return LayerMask{0xFFFFFFFFu}; }
};

// The mask of one named layer of these settings; empty when no layer bears the name.
LayerMask LayerMaskFor(const SceneSettings& settings, std::string_view layerName);

// Registers Rigidbody, BoxCollider, SphereCollider, CapsuleCollider, WheelCollider,
// CharacterJoint and HingeJoint for scene and template files.
void RegisterPhysicsComponents();

}  // namespace swathe
