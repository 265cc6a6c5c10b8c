// Meshes made in code, as flat triangle lists with a colour per vertex (the
// renderer shades faces flat from screen derivatives, so vertices carry no
// normals). CPU side only; the renderer uploads them. Depends on the math types.
//
// The library holds the primitives, and whatever meshes the program registers
// by name at boot (the game's own art lives outside the engine and registers
// itself). Sizes, so templates can scale them: "box" is a unit cube centred on
// the origin; "sphere" has diameter 1; "cylinder" and "cone" are 1 across and 1
// high, centred (the cone's tip at +y); "capsule" is 1 across and 2 high;
// "plane" is 1 x 1 in x and z at y = 0, facing up. The primitives are white so
// the material colour shows as authored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Math.hpp"

namespace swathe {

struct MeshVertex {
  float position[3];
  uint8_t color[4];
};

struct MeshData {
  std::string name;
  std::vector<MeshVertex> vertices;  // three per triangle
  Vec3 boundsCenter{0, 0, 0};        // bounding sphere in mesh space
  float boundsRadius = 0;
};

// Mesh ids are small dense numbers, stable for the life of the process.
using MeshId = int;
inline constexpr MeshId kNoMesh = -1;

class MeshBuilder;
using MeshBuild = std::function<void(MeshBuilder&)>;

class MeshLibrary {
 public:
  // Builds a mesh with `build` and keeps it under `name`; its id, or kNoMesh
  // when refused (a name already taken or empty, or a renderer has started:
  // renderers upload the meshes there are when they start, so meshes are
  // registered at boot). A refusal is logged.
  static MeshId Register(std::string name, const MeshBuild& build);
  // A second name for a registered mesh (a kind's bare name for its first
  // look); false, logged, on the same terms as Register or for a bad id.
  static bool Alias(std::string name, MeshId id);
  // Renderers call this when they upload the meshes: no more come after.
  static void Close();

  // Id of a mesh by name (a name or an alias), or kNoMesh.
  static MeshId Find(std::string_view name);
  static const MeshData& Get(MeshId id);
  static int Count();
  // Every name Find accepts, for tools and tests.
  static std::vector<std::string> Names();
};

// Builds triangle lists; used by the generators and by tests.
class MeshBuilder {
 public:
  explicit MeshBuilder(MeshData& out) : out_(out) {}
  void Triangle(const Vec3& a, const Vec3& b, const Vec3& c, const Color& ca, const Color& cb,
                const Color& cc);
  void Triangle(const Vec3& a, const Vec3& b, const Vec3& c, const Color& color) {
    Triangle(a, b, c, color, color, color);
  }
  void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Color& color);
  // A box with half extents `half`, turned by `rotation`, centred on `center`.
  void Box(const Vec3& center, const Vec3& half, const Quat& rotation, const Color& color);
  // A surface of revolution about +y of `profile` (x = radius, y = height),
  // then turned by `rotation` and moved to `origin`. A zero radius closes it.
  void Lathe(const std::vector<Vec2>& profile, int segments, const Vec3& origin,
             const Quat& rotation, const Color& bottom, const Color& top);
  // A blade from `base` to `tip`, `width` wide at the base, creased along its
  // middle so it catches light on two facets.
  void Blade(const Vec3& base, const Vec3& tip, float width, const Color& root,
             const Color& tipColor);

 private:
  MeshData& out_;
};

// Fills the bounding sphere of a mesh from its vertices.
void ComputeBounds(MeshData& mesh);

}  // namespace swathe
