// Mesh generators: primitives and six crop kinds with three looks each.
// Everything is low-poly on purpose: the look is faceted, and 15,000 crops in
// view have to stay cheap to draw.
#include "platform/render/Meshes.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace swathe {
namespace {

constexpr float kPi = 3.14159265f;

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

Color Rgb(int hex) {
  return Color{((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f,
               1.0f};
}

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
  b.Lathe({{0, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {0, 0.5f}}, 12, {0, 0, 0}, Quat(1, 0, 0, 0),
          kWhite, kWhite);
}

void MakeCone(MeshBuilder& b) {
  b.Lathe({{0, -0.5f}, {0.5f, -0.5f}, {0, 0.5f}}, 12, {0, 0, 0}, Quat(1, 0, 0, 0), kWhite, kWhite);
}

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
  p.front().x = 0;
  p.back().x = 0;
  b.Lathe(p, 10, {0, 0, 0}, Quat(1, 0, 0, 0), kWhite, kWhite);
}

void MakeCapsule(MeshBuilder& b) {
  auto p = Arc(0.5f, -0.5f, -90, 0, 3);
  auto top = Arc(0.5f, 0.5f, 0, 90, 3);
  p.insert(p.end(), top.begin(), top.end());
  p.front().x = 0;
  p.back().x = 0;
  b.Lathe(p, 10, {0, 0, 0}, Quat(1, 0, 0, 0), kWhite, kWhite);
}

// ---- crops ----
// Each look takes a seed so blades and petals lean differently per look while
// staying the same on every run.

struct Jitter {
  uint32_t s;
  float Next() {  // [0, 1)
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return (s & 0xFFFFFF) / 16777216.0f;
  }
  float Range(float a, float b) { return a + (b - a) * Next(); }
};

Quat Yaw(float deg) { return glm::angleAxis(glm::radians(deg), kVecUp); }

void Tuft(MeshBuilder& b, Jitter& j, int blades, float height, float spread, float width,
          const Color& root, const Color& tip) {
  for (int i = 0; i < blades; ++i) {
    const float a = 2 * kPi * (i + j.Range(-0.3f, 0.3f)) / blades;
    const float r = spread * j.Range(0.2f, 1.0f);
    const Vec3 base{0.08f * std::cos(a), 0, 0.08f * std::sin(a)};
    const Vec3 tipPos{r * std::cos(a), height * j.Range(0.7f, 1.0f), r * std::sin(a)};
    b.Blade(base, tipPos, width, root, Mix(tip, root, j.Range(0, 0.25f)));
  }
}

void MakeGrass(MeshBuilder& b, int look) {
  Jitter j{0x9E37u + static_cast<uint32_t>(look) * 7919u};
  if (look == 0) {
    Tuft(b, j, 7, 0.95f, 0.35f, 0.16f, Rgb(0x2E8B22), Rgb(0x8BE04A));
  } else if (look == 1) {
    Tuft(b, j, 9, 1.1f, 0.28f, 0.12f, Rgb(0x3C9A1C), Rgb(0xC8E85A));
  } else {
    Tuft(b, j, 6, 0.75f, 0.42f, 0.2f, Rgb(0x238A3C), Rgb(0x6ED66A));
  }
}

void Stem(MeshBuilder& b, float height, const Color& c) {
  b.Box({0, height * 0.5f, 0}, {0.035f, height * 0.5f, 0.035f}, Quat(1, 0, 0, 0), c);
}

void Petals(MeshBuilder& b, const Vec3& center, int count, float length, float width, float tilt,
            const Color& inner, const Color& outer, float phase = 0) {
  for (int i = 0; i < count; ++i) {
    const float a = 2 * kPi * (i + phase) / count;
    const Vec3 dir{std::cos(a), 0, std::sin(a)};
    const Vec3 side{-dir.z, 0, dir.x};
    const Vec3 tip = center + dir * length + Vec3(0, tilt, 0);
    const Vec3 mid = center + dir * (length * 0.5f) + Vec3(0, tilt * 0.6f, 0);
    b.Triangle(center, mid + side * width, tip, inner, outer, outer);
    b.Triangle(center, tip, mid - side * width, inner, outer, outer);
  }
}

void MakeFlower(MeshBuilder& b, int look) {
  const Color stem = Rgb(0x2F9A2F);
  Jitter j{0x51EDu + static_cast<uint32_t>(look) * 104729u};
  Tuft(b, j, 4, 0.4f, 0.3f, 0.14f, Rgb(0x2A8A2A), Rgb(0x62C94A));
  if (look == 0) {  // red daisy
    Stem(b, 0.8f, stem);
    Petals(b, {0, 0.82f, 0}, 6, 0.26f, 0.09f, 0.06f, Rgb(0xFF5A5A), Rgb(0xE0182E));
    b.Box({0, 0.85f, 0}, {0.07f, 0.05f, 0.07f}, Yaw(20), Rgb(0xFFD21F));
  } else if (look == 1) {  // purple bell
    Stem(b, 0.85f, stem);
    b.Lathe({{0, 0.95f}, {0.1f, 0.9f}, {0.2f, 0.7f}, {0.24f, 0.62f}, {0, 0.66f}}, 7, {0, 0, 0},
            Quat(1, 0, 0, 0), Rgb(0xB455FF), Rgb(0x7A2BD6));
  } else {  // pink cluster
    Stem(b, 0.7f, stem);
    for (int i = 0; i < 3; ++i) {
      const float a = 2 * kPi * i / 3;
      const Vec3 c{0.14f * std::cos(a), 0.72f + 0.05f * i, 0.14f * std::sin(a)};
      Petals(b, c, 5, 0.14f, 0.06f, 0.04f, Rgb(0xFFB3D9), Rgb(0xFF3FA4), 0.5f * i);
    }
  }
}

void MakeRice(MeshBuilder& b, int look) {
  Jitter j{0xA11Cu + static_cast<uint32_t>(look) * 31337u};
  const Color root = look == 1 ? Rgb(0x4FA02A) : Rgb(0x7FA82A);
  const Color tip = look == 1 ? Rgb(0xB8E05A) : Rgb(0xF2D35B);
  const Color grain = look == 1 ? Rgb(0xD8E86A) : Rgb(0xF5B82E);
  const int stalks = look == 2 ? 4 : 5;
  for (int i = 0; i < stalks; ++i) {
    const float a = 2 * kPi * (i + j.Range(-0.2f, 0.2f)) / stalks;
    const Vec3 dir{std::cos(a), 0, std::sin(a)};
    const float h = j.Range(0.8f, 1.05f);
    const Vec3 top = dir * 0.12f + Vec3(0, h, 0);
    b.Blade(dir * 0.03f, top, 0.06f, root, tip);
    // A drooping head of grains hangs outward from the top of the stalk.
    for (int g = 0; g < 3; ++g) {
      const Vec3 c = top + dir * (0.06f + 0.06f * g) - Vec3(0, 0.07f * g * g * 0.5f + 0.02f, 0);
      b.Box(c, {0.035f, 0.05f, 0.035f}, glm::angleAxis(0.5f, Vec3(-dir.z, 0, dir.x)), grain);
    }
  }
  Tuft(b, j, 4, 0.5f, 0.3f, 0.1f, root, tip);
}

void MakeBluegrass(MeshBuilder& b, int look) {
  Jitter j{0xB1u + static_cast<uint32_t>(look) * 6151u};
  const Color root = Rgb(0x1F7A7A);
  const Color tip = look == 0 ? Rgb(0x5FD3F0) : look == 1 ? Rgb(0x7FB8FF) : Rgb(0x45E0C8);
  Tuft(b, j, look == 1 ? 10 : 8, 0.9f, 0.4f, 0.1f, root, tip);
  if (look != 2) {
    // Seed heads: small pale diamonds above the blades.
    for (int i = 0; i < 3; ++i) {
      const float a = 2 * kPi * i / 3 + 0.4f;
      const Vec3 c{0.12f * std::cos(a), 1.0f + 0.06f * i, 0.12f * std::sin(a)};
      b.Blade(c - Vec3(0, 0.25f, 0), c, 0.04f, root, Rgb(0xDDF6FF));
      b.Box(c, {0.04f, 0.07f, 0.04f}, Yaw(45), Rgb(0xC6E9FF));
    }
  }
}

void MakeCactus(MeshBuilder& b, int look) {
  const Color body = Rgb(0x2FA84F);
  const Color dark = Rgb(0x1E7A3A);
  if (look == 0) {  // column with two arms
    b.Lathe({{0, 0}, {0.16f, 0}, {0.16f, 0.85f}, {0.1f, 1.0f}, {0, 1.02f}}, 8, {0, 0, 0},
            Quat(1, 0, 0, 0), dark, body);
    b.Lathe({{0, 0}, {0.08f, 0}, {0.08f, 0.3f}, {0, 0.36f}}, 6, {0.22f, 0.45f, 0}, Quat(1, 0, 0, 0),
            dark, body);
    b.Box({0.15f, 0.45f, 0}, {0.08f, 0.06f, 0.06f}, Quat(1, 0, 0, 0), dark);
    b.Lathe({{0, 0}, {0.07f, 0}, {0.07f, 0.22f}, {0, 0.27f}}, 6, {-0.2f, 0.3f, 0}, Quat(1, 0, 0, 0),
            dark, body);
    b.Box({-0.14f, 0.3f, 0}, {0.07f, 0.05f, 0.05f}, Quat(1, 0, 0, 0), dark);
  } else if (look == 1) {  // barrel with a pink flower
    b.Lathe({{0, 0}, {0.22f, 0.02f}, {0.3f, 0.2f}, {0.28f, 0.42f}, {0.16f, 0.55f}, {0, 0.58f}}, 9,
            {0, 0, 0}, Quat(1, 0, 0, 0), dark, body);
    Petals(b, {0, 0.58f, 0}, 5, 0.12f, 0.05f, 0.05f, Rgb(0xFFE066), Rgb(0xFF4FA0));
  } else {  // paddle cactus
    b.Lathe({{0, 0}, {0.2f, 0.2f}, {0.18f, 0.45f}, {0, 0.6f}}, 6, {0, 0, 0},
            glm::angleAxis(0.0f, kVecUp), dark, body);
    b.Lathe({{0, 0}, {0.14f, 0.12f}, {0.12f, 0.3f}, {0, 0.4f}}, 6, {0.12f, 0.5f, 0},
            glm::angleAxis(-0.5f, kVecForward), dark, body);
    b.Box({0.2f, 0.92f, 0}, {0.05f, 0.05f, 0.05f}, Yaw(45), Rgb(0xFF3F5A));
  }
}

void SunflowerHead(MeshBuilder& b, const Vec3& at, float size, float tiltDeg) {
  // Faces -z, toward a camera that looks down the track.
  const Quat face = glm::angleAxis(glm::radians(-90.0f + tiltDeg), kVecRight);
  b.Lathe({{0, -0.04f * size},
           {0.16f * size, -0.04f * size},
           {0.16f * size, 0.04f * size},
           {0, 0.06f * size}},
          9, at, face, Rgb(0x5A3210), Rgb(0x7A4A18));
  MeshData petals;
  MeshBuilder pb(petals);
  Petals(pb, {0, 0, 0}, 10, 0.32f * size, 0.07f * size, -0.02f * size, Rgb(0xFFB000),
         Rgb(0xFFE01A));
  for (size_t i = 0; i + 2 < petals.vertices.size(); i += 3) {
    Vec3 p[3];
    Color c[3];
    for (int k = 0; k < 3; ++k) {
      const MeshVertex& v = petals.vertices[i + k];
      p[k] = at + face * Vec3(v.position[0], v.position[1], v.position[2]);
      c[k] = Color{v.color[0] / 255.0f, v.color[1] / 255.0f, v.color[2] / 255.0f, 1};
    }
    b.Triangle(p[0], p[1], p[2], c[0], c[1], c[2]);
  }
}

void MakeSunflower(MeshBuilder& b, int look) {
  const Color stem = Rgb(0x3A9A2A);
  const Color leaf = Rgb(0x2F8F2F);
  const float h = look == 1 ? 0.95f : 1.15f;
  Stem(b, h, stem);
  b.Blade({0, 0.35f, 0}, {0.3f, 0.5f, 0.05f}, 0.16f, leaf, Rgb(0x6CCB3A));
  b.Blade({0, 0.55f, 0}, {-0.28f, 0.68f, -0.05f}, 0.16f, leaf, Rgb(0x6CCB3A));
  if (look == 2) {
    SunflowerHead(b, {0, h, -0.05f}, 0.8f, 25);
    b.Box({0.12f, 0.75f, 0}, {0.02f, 0.1f, 0.02f}, glm::angleAxis(-0.6f, kVecForward), stem);
    SunflowerHead(b, {0.2f, 0.85f, -0.05f}, 0.55f, 10);
  } else {
    SunflowerHead(b, {0, h, -0.05f}, 1.0f, look == 1 ? 30 : 10);
  }
}

// Looked up by name every time a renderer wakes: thousands per segment.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Library {
  std::vector<std::unique_ptr<MeshData>> meshes;
  std::unordered_map<std::string, MeshId, NameHash, std::equal_to<>> byName;

  MeshId Add(const std::string& name, void (*make)(MeshBuilder&)) {
    auto m = std::make_unique<MeshData>();
    m->name = name;
    MeshBuilder b(*m);
    make(b);
    return Store(std::move(m));
  }
  MeshId AddLook(const std::string& name, void (*make)(MeshBuilder&, int), int look) {
    auto m = std::make_unique<MeshData>();
    m->name = name;
    MeshBuilder b(*m);
    make(b, look);
    return Store(std::move(m));
  }
  MeshId Store(std::unique_ptr<MeshData> m) {
    ComputeBounds(*m);
    const MeshId id = static_cast<MeshId>(meshes.size());
    byName[m->name] = id;
    meshes.push_back(std::move(m));
    return id;
  }

  Library() {
    Add("box", MakeBox);
    Add("plane", MakePlane);
    Add("cylinder", MakeCylinder);
    Add("cone", MakeCone);
    Add("sphere", MakeSphere);
    Add("capsule", MakeCapsule);
    struct Crop {
      const char* kind;
      void (*make)(MeshBuilder&, int);
    };
    const Crop crops[] = {{"grass", MakeGrass},   {"flower", MakeFlower},
                          {"rice", MakeRice},     {"bluegrass", MakeBluegrass},
                          {"cactus", MakeCactus}, {"sunflower", MakeSunflower}};
    for (const Crop& c : crops) {
      const char* suffix[] = {"_a", "_b", "_c"};
      for (int look = 0; look < 3; ++look) {
        const MeshId id = AddLook(std::string(c.kind) + suffix[look], c.make, look);
        if (look == 0) byName[c.kind] = id;
      }
    }
  }
};

const Library& Lib() {
  static const Library lib;
  return lib;
}

}  // namespace

MeshId MeshLibrary::Find(std::string_view name) {
  const auto& lib = Lib();
  auto it = lib.byName.find(name);
  return it == lib.byName.end() ? kNoMesh : it->second;
}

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
  for (int i = 0; i < 8; ++i) {
    const Vec3 local{(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y,
                     (i & 4) ? half.z : -half.z};
    corner[i] = center + rotation * local;
  }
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
      if (p0.x > 0) Triangle(a, b, c, c0, c0, c1);
      if (p1.x > 0) Triangle(a, c, d, c0, c1, c1);
    }
  }
}

void MeshBuilder::Blade(const Vec3& base, const Vec3& tip, float width, const Color& root,
                        const Color& tipColor) {
  const Vec3 along = tip - base;
  Vec3 side = glm::cross(kVecUp, along);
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
