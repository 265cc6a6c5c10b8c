// The mesh library, the primitives and the builders meshes are made with.
// Everything is low-poly on purpose: the look is faceted, and thousands of
// copies in view have to stay cheap to draw.
#include "platform/render/Meshes.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "platform/base/Log.hpp"

namespace swathe {
namespace {

// Builds meshes as flat triangle lists and keeps them in one process-wide library, where a name
// leads to an id and the id is an index into the stored meshes. Generators call the builder, whose
// shapes all end in Triangle; the bounds are then computed from the finished vertices. The library
// fills itself with the primitives on first use and takes more names until Close is called, after
// which it only answers lookups.
constexpr float kPi = 3.14159265f;

// Clamping first keeps the cast in range, and adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5,
// stored as 128.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

Color Mix(const Color& a, const Color& b, float t) {
  return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
               a.a + (b.a - a.a) * t};
}

const Color kWhite{1, 1, 1, 1};

// ---- primitives ----

void MakeBox(MeshBuilder& b) { b.Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}, Quat(1, 0, 0, 0), kWhite); }

void MakePlane(MeshBuilder& b) {
  b.Quad({-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, kWhite);
}

void MakeCylinder(MeshBuilder& b) {
  // The profile starts and ends on the axis, so the lathe also makes the two caps: 12 triangles
  // below, 24 round the side and 12 on top.
  b.Lathe({{0, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {0, 0.5f}}, 12, {0, 0, 0}, Quat(1, 0, 0, 0),
          kWhite, kWhite);
}

void MakeCone(MeshBuilder& b) {
  b.Lathe({{0, -0.5f}, {0.5f, -0.5f}, {0, 0.5f}}, 12, {0, 0, 0}, Quat(1, 0, 0, 0), kWhite, kWhite);
}

// Returns steps + 1 points, both ends included; steps must be at least 1, as it is the divisor.
std::vector<Vec2> Arc(float radius, float centerY, float fromDeg, float toDeg, int steps) {
  std::vector<Vec2> p;
  for (int i = 0; i <= steps; ++i) {
    const float a = glm::radians(fromDeg + (toDeg - fromDeg) * i / steps);
    p.push_back({radius * std::cos(a), centerY + radius * std::sin(a)});
  }
  return p;
}

void MakeSphere(MeshBuilder& b) {
  auto p = Arc(0.5f, 0, -90, 90, 6);
  // In floats the cosine of 90 degrees is not exactly 0, so the poles are set onto the axis by
  // hand; Lathe then leaves out their zero-width triangles.
  p.front().x = 0;
  p.back().x = 0;
  b.Lathe(p, 10, {0, 0, 0}, Quat(1, 0, 0, 0), kWhite, kWhite);
}

void MakeCapsule(MeshBuilder& b) {
  // The lower arc ends at (0.5, -0.5) and the upper one starts at (0.5, 0.5); the lathe joins
  // those two points into the straight side.
  auto p = Arc(0.5f, -0.5f, -90, 0, 3);
  auto top = Arc(0.5f, 0.5f, 0, 90, 3);
  p.insert(p.end(), top.begin(), top.end());
  p.front().x = 0;
  p.back().x = 0;
  b.Lathe(p, 10, {0, 0, 0}, Quat(1, 0, 0, 0), kWhite, kWhite);
}

// Looked up by name every time a renderer wakes: thousands per segment.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Ids are indexes into meshes, so entries are only appended. Each MeshData has its own allocation,
// which keeps references from Get valid while the vector grows. byName can hold several names for
// one id.
struct Library {
  std::vector<std::unique_ptr<MeshData>> meshes;
  std::unordered_map<std::string, MeshId, NameHash, std::equal_to<>> byName;
  bool closed = false;

  bool Refuse(const std::string& name) const {
    if (name.empty()) {
      Log::Error("MeshLibrary: a mesh needs a name");
      return true;
    }
    if (closed) {
      Log::Error("MeshLibrary: \"" + name +
                 "\" comes after a renderer started; meshes are registered at boot");
      return true;
    }
    if (byName.contains(name)) {
      Log::Error("MeshLibrary: the name \"" + name + "\" is taken");
      return true;
    }
    return false;
  }

  MeshId Add(std::string name, const MeshBuild& build) {
    if (Refuse(name)) return kNoMesh;
    auto m = std::make_unique<MeshData>();
    m->name = std::move(name);
    MeshBuilder b(*m);
    build(b);
    ComputeBounds(*m);
    const MeshId id = static_cast<MeshId>(meshes.size());
    byName[m->name] = id;
    meshes.push_back(std::move(m));
    return id;
  }

  // Calls Add directly: going through MeshLibrary::Register would re-enter Lib() while its static
  // is still being constructed. The order fixes the ids, box 0 to capsule 5.
  Library() {
    Add("box", MakeBox);
    Add("plane", MakePlane);
    Add("cylinder", MakeCylinder);
    Add("cone", MakeCone);
    Add("sphere", MakeSphere);
    Add("capsule", MakeCapsule);
  }
};

Library& Lib() {
  static Library lib;
  return lib;
}

}  // namespace

MeshId MeshLibrary::Register(std::string name, const MeshBuild& build) {
  return Lib().Add(std::move(name), build);
}

bool MeshLibrary::Alias(std::string name, MeshId id) {
  Library& lib = Lib();
  if (lib.Refuse(name)) return false;
  if (id < 0 || id >= Count()) {
    Log::Error("MeshLibrary: \"" + name + "\" names no registered mesh");
    return false;
  }
  lib.byName[std::move(name)] = id;
  return true;
}

void MeshLibrary::Close() { Lib().closed = true; }

MeshId MeshLibrary::Find(std::string_view name) {
  const auto& lib = Lib();
  auto it = lib.byName.find(name);
  return it == lib.byName.end() ? kNoMesh : it->second;
}

// Throws std::out_of_range for an id outside the library; kNoMesh turns into a huge size_t and is
// caught the same way.
const MeshData& MeshLibrary::Get(MeshId id) { return *Lib().meshes.at(static_cast<size_t>(id)); }

int MeshLibrary::Count() { return static_cast<int>(Lib().meshes.size()); }

std::vector<std::string> MeshLibrary::Names() {
  std::vector<std::string> names;
  for (const auto& [name, id] : Lib().byName) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

void MeshBuilder::Triangle(const Vec3& a, const Vec3& b, const Vec3& c, const Color& ca,
                           const Color& cb, const Color& cc) {
  const Vec3* p[3] = {&a, &b, &c};
  const Color* col[3] = {&ca, &cb, &cc};
  for (int i = 0; i < 3; ++i) {
    MeshVertex v;
    v.position[0] = p[i]->x;
    v.position[1] = p[i]->y;
    v.position[2] = p[i]->z;
    v.color[0] = ToByte(col[i]->r);
    v.color[1] = ToByte(col[i]->g);
    v.color[2] = ToByte(col[i]->b);
    v.color[3] = ToByte(col[i]->a);
    out_.vertices.push_back(v);
  }
}

void MeshBuilder::Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                       const Color& color) {
  Triangle(a, b, c, color);
  Triangle(a, c, d, color);
}

void MeshBuilder::Box(const Vec3& center, const Vec3& half, const Quat& rotation,
                      const Color& color) {
  Vec3 corner[8];
  // The bits of i pick the signs: corner 5 is binary 101, so +x, -y, +z.
  for (int i = 0; i < 8; ++i) {
    const Vec3 local{(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y,
                     (i & 4) ? half.z : -half.z};
    corner[i] = center + rotation * local;
  }
  // Each row lists a face counter-clockwise as seen from outside the box; reversing a row would
  // turn that face inward.
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) Quad(corner[f[0]], corner[f[1]], corner[f[2]], corner[f[3]], color);
}

void MeshBuilder::Lathe(const std::vector<Vec2>& profile, int segments, const Vec3& origin,
                        const Quat& rotation, const Color& bottom, const Color& top) {
  if (profile.size() < 2 || segments < 3) return;
  float minY = profile.front().y, maxY = profile.front().y;
  for (const Vec2& p : profile) {
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // A profile with no height takes the bottom colour, which avoids dividing by zero.
  auto colorAt = [&](float y) {
    return Mix(bottom, top, maxY > minY ? (y - minY) / (maxY - minY) : 0.0f);
  };
  auto point = [&](const Vec2& p, int seg) {
    const float a = 2 * kPi * static_cast<float>(seg) / static_cast<float>(segments);
    return origin + rotation * Vec3(p.x * std::cos(a), p.y, p.x * std::sin(a));
  };
  for (size_t i = 0; i + 1 < profile.size(); ++i) {
    const Vec2& p0 = profile[i];
    const Vec2& p1 = profile[i + 1];
    const Color c0 = colorAt(p0.y), c1 = colorAt(p1.y);
    for (int s = 0; s < segments; ++s) {
      const Vec3 a = point(p0, s), b = point(p0, s + 1);
      const Vec3 c = point(p1, s + 1), d = point(p1, s);
      // A ring on the axis has shrunk to a point, so the triangle with an edge along that ring is
      // left out; elsewhere the pair fills the strip between two rings.
      if (p0.x > 0) Triangle(a, b, c, c0, c0, c1);
      if (p1.x > 0) Triangle(a, c, d, c0, c1, c1);
    }
  }
}

void MeshBuilder::Blade(const Vec3& base, const Vec3& tip, float width, const Color& root,
                        const Color& tipColor) {
  const Vec3 along = tip - base;
  Vec3 side = glm::cross(kVecUp, along);
  // A vertical blade is parallel to up, so the cross product vanishes and normalising it would
  // give NaN; a fixed direction stands in.
  if (glm::length(side) < 1e-5f) side = kVecRight;
  side = glm::normalize(side) * (width * 0.5f);
  // The crease bulges toward the side the blade leans to, giving two facets.
  Vec3 bulge = glm::cross(along, side);
  if (glm::length(bulge) > 1e-6f) bulge = glm::normalize(bulge) * (width * 0.25f);
  const Vec3 mid = base + along * 0.45f + bulge;
  const Color midColor = Mix(root, tipColor, 0.45f);
  Triangle(base - side, mid, tip, root, midColor, tipColor);
  Triangle(mid, base + side, tip, midColor, root, tipColor);
  Triangle(base - side, base + side, mid, root, root, midColor);
}

// The centre is that of the axis-aligned box, and the radius reaches the vertex farthest from it:
// for the unit box, the square root of 0.75, about 0.866. A mesh without vertices keeps its bounds
// as they were.
void ComputeBounds(MeshData& mesh) {
  if (mesh.vertices.empty()) return;
  Vec3 lo(1e30f), hi(-1e30f);
  for (const MeshVertex& v : mesh.vertices) {
    const Vec3 p(v.position[0], v.position[1], v.position[2]);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  mesh.boundsCenter = (lo + hi) * 0.5f;
  float r2 = 0;
  for (const MeshVertex& v : mesh.vertices) {
    const Vec3 p(v.position[0], v.position[1], v.position[2]);
    const Vec3 d = p - mesh.boundsCenter;
    r2 = std::max(r2, glm::dot(d, d));
  }
  mesh.boundsRadius = std::sqrt(r2);
}

}  // namespace swathe
