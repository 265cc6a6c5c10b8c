// The crop meshes: six kinds, three looks each, registered with the engine's
// mesh library. Low-poly on purpose: the look is faceted, and 15,000 crops in
// view have to stay cheap to draw.
#include "art/CropMeshes.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "platform/render/Meshes.hpp"

namespace swathe {
namespace {

constexpr float kPi = 3.14159265f;

// Splits 0xRRGGBB into channels by shift and mask and makes the colour opaque: 0x2E8B22 gives red
// 46/255, about 0.18.
Color Rgb(int hex) {
  return Color{((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f,
               1.0f};
}

// t = 0 gives a and t = 1 gives b, alpha included. t is not clamped, so a value outside that range
// runs past the end colours.
Color Mix(const Color& a, const Color& b, float t) {
  return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
               a.a + (b.a - a.a) * t};
}

// Each look takes a seed so blades and petals lean differently per look while
// staying the same on every run.

struct Jitter {
  // The generator's whole state. It must start non-zero: the shifts and exclusive-ors turn zero
  // into zero, and Next() would then return 0 forever.
  uint32_t s;
  float Next() {  // [0, 1)
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // 24 bits fit a float exactly, so the largest result is 16777215/16777216 and 1 is not
    // reached.
    return (s & 0xFFFFFF) / 16777216.0f;
  }
  float Range(float a, float b) { return a + (b - a) * Next(); }
};

Quat Yaw(float deg) { return glm::angleAxis(glm::radians(deg), kVecUp); }

// Each blade takes four draws in a fixed order: angle, reach, height, tint. Adding or moving a
// draw changes what later parts get from the same Jitter.
void Tuft(MeshBuilder& b, Jitter& j, int blades, float height, float spread, float width,
          const Color& root, const Color& tip) {
  for (int i = 0; i < blades; ++i) {
    // Each blade has its own slot of the circle and strays at most 0.3 of a slot. With 6 blades a
    // slot is 60 degrees, so neighbours stay at least 24 degrees apart.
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
  // Box takes a centre and half sizes, so half the height in both places puts the foot at y = 0
  // and the top at height.
  b.Box({0, height * 0.5f, 0}, {0.035f, height * 0.5f, 0.035f}, Quat(1, 0, 0, 0), c);
}

// Each petal is a kite of two triangles that share the edge from centre to tip. width is measured
// to one side, so a petal is twice that across. tilt lifts the tip, or drops it when negative, and
// phase counts in petal steps: 0.5 turns the ring by half a petal.
void Petals(MeshBuilder& b, const Vec3& center, int count, float length, float width, float tilt,
            const Color& inner, const Color& outer, float phase = 0) {
  for (int i = 0; i < count; ++i) {
    const float a = 2 * kPi * (i + phase) / count;
    const Vec3 dir{std::cos(a), 0, std::sin(a)};
    const Vec3 side{-dir.z, 0, dir.x};
    const Vec3 tip = center + dir * length + Vec3(0, tilt, 0);
    // Halfway out, the petal already has 0.6 of the lift, which bends it along its length instead
    // of leaving it flat.
    const Vec3 mid = center + dir * (length * 0.5f) + Vec3(0, tilt * 0.6f, 0);
    b.Triangle(center, mid + side * width, tip, inner, outer, outer);
    b.Triangle(center, tip, mid - side * width, inner, outer, outer);
  }
}

void MakeFlower(MeshBuilder& b, int look) {
  const Color stem = Rgb(0x2F9A2F);
  Jitter j{0x51EDu + static_cast<uint32_t>(look) * 104729u};
  // Only this tuft draws from the jitter; the stems and blooms below are fixed for each look.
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
      // The three blooms sit 120 degrees apart at heights 0.72, 0.77 and 0.82, and the phase turns
      // each half a petal further than the last, so they do not look like copies.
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
      // The drop grows with the square of g while the reach grows evenly, which makes the curve:
      // reaches of 0.06, 0.12 and 0.18 go with drops of 0.02, 0.055 and 0.16.
      const Vec3 c = top + dir * (0.06f + 0.06f * g) - Vec3(0, 0.07f * g * g * 0.5f + 0.02f, 0);
      // The axis lies across the stalk's direction, so the turn swings each grain's lower end
      // outward, in line with the falling curve.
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
      // Heads start at 1.0 because the tallest blade of the tuft reaches 0.9. Their stalks begin
      // 0.25 lower, inside the tuft, and so need not reach the ground.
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
    // A short arm joint from x = 0.07 to 0.23: one end is buried in the column (radius 0.16), the
    // other in the arm centred at 0.22, so no gap shows.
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
    // The upper paddle starts at 0.5, below the lower one's top at 0.6, so the two stay joined
    // when this one leans.
    b.Lathe({{0, 0}, {0.14f, 0.12f}, {0.12f, 0.3f}, {0, 0.4f}}, 6, {0.12f, 0.5f, 0},
            glm::angleAxis(-0.5f, kVecForward), dark, body);
    b.Box({0.2f, 0.92f, 0}, {0.05f, 0.05f, 0.05f}, Yaw(45), Rgb(0xFF3F5A));
  }
}

// The head is modelled lying flat, facing up, then turned about the right axis. At tiltDeg 0 it
// faces straight along -z; a positive tilt raises the face toward the sky by that many degrees.
void SunflowerHead(MeshBuilder& b, const Vec3& at, float size, float tiltDeg) {
  // Faces -z, toward a camera that looks down the track.
  const Quat face = glm::angleAxis(glm::radians(-90.0f + tiltDeg), kVecRight);
  b.Lathe({{0, -0.04f * size},
           {0.16f * size, -0.04f * size},
           {0.16f * size, 0.04f * size},
           {0, 0.06f * size}},
          9, at, face, Rgb(0x5A3210), Rgb(0x7A4A18));
  // Petals() can only lay a ring flat round the vertical, so the ring is built in a scratch mesh
  // and each corner is then turned and moved into place.
  MeshData petals;
  MeshBuilder pb(petals);
  Petals(pb, {0, 0, 0}, 10, 0.32f * size, 0.07f * size, -0.02f * size, Rgb(0xFFB000),
         Rgb(0xFFE01A));
  // This reads the vertices as consecutive triples, one per triangle: 10 petals make 20 triangles
  // and 60 vertices. If the builder shared vertices between triangles, the copy would join the
  // wrong corners.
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
    // The head sits 0.05 in front of the stem's axis, and its disc is thick enough at the back to
    // meet the stem.
    SunflowerHead(b, {0, h, -0.05f}, 0.8f, 25);
    b.Box({0.12f, 0.75f, 0}, {0.02f, 0.1f, 0.02f}, glm::angleAxis(-0.6f, kVecForward), stem);
    SunflowerHead(b, {0.2f, 0.85f, -0.05f}, 0.55f, 10);
  } else {
    SunflowerHead(b, {0, h, -0.05f}, 1.0f, look == 1 ? 30 : 10);
  }
}

}  // namespace

void RegisterCropMeshes() {
  using Make = void (*)(MeshBuilder&, int);
  const Make makers[] = {MakeGrass, MakeFlower, MakeRice, MakeBluegrass, MakeCactus, MakeSunflower};
  // This checks the count only. The makers must also follow the order of kCropKinds, or a crop is
  // registered under another's name.
  static_assert(std::size(makers) == kCropKinds.size());
  const char* suffix[] = {"_a", "_b", "_c"};
  for (size_t k = 0; k < kCropKinds.size(); ++k) {
    const std::string kind = kCropKinds[k];
    for (int look = 0; look < kCropLooks; ++look) {
      const Make make = makers[k];
      // make and look are captured by value, so the callback stays valid after this loop has
      // ended. suffix needs an entry for every look.
      const MeshId id = MeshLibrary::Register(kind + suffix[look],
                                              [make, look](MeshBuilder& b) { make(b, look); });
      if (look == 0) MeshLibrary::Alias(kind, id);
    }
  }
}

}  // namespace swathe
