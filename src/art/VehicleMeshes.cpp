#include "art/VehicleMeshes.hpp"

#include <cmath>

#include "platform/render/Meshes.hpp"

namespace swathe {
namespace {

constexpr float kPi = 3.14159265f;

Color Rgb(int hex) {
  return Color{((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f,
               1.0f};
}

// Lathes turn about +y; the wheel's axle is x.
const Quat kAxleX = glm::angleAxis(-kPi / 2, Vec3(0, 0, 1));

void Wheel(MeshBuilder& b) {
  const Color tyre = Rgb(0x1d1f24), wall = Rgb(0x30333b);
  const Color rim = Rgb(0xc9ced8), hub = Rgb(0xffd21f);
  // The tyre: a ring with rounded shoulders, open in the middle for the rim.
  b.Lathe(
      {{0.3f, -0.15f}, {0.44f, -0.15f}, {0.5f, -0.1f}, {0.5f, 0.1f}, {0.44f, 0.15f}, {0.3f, 0.15f}},
      20, Vec3(0), kAxleX, wall, tyre);
  // Tread blocks round the running surface.
  for (int i = 0; i < 12; ++i) {
    const float a = 2 * kPi * i / 12;
    const Quat turn = glm::angleAxis(a, Vec3(1, 0, 0));
    b.Box(turn * Vec3(0, 0.5f, 0), {0.13f, 0.02f, 0.05f}, turn, tyre);
  }
  // The rim, set a little into the tyre, and three spokes in a bright colour
  // on both faces: they are what shows the wheel turning.
  b.Lathe({{0, -0.12f}, {0.31f, -0.12f}, {0.31f, 0.12f}, {0, 0.12f}}, 16, Vec3(0), kAxleX, rim,
          rim);
  for (float side : {-1.0f, 1.0f}) {
    for (int i = 0; i < 3; ++i) {
      const Quat turn = glm::angleAxis(2 * kPi * i / 3, Vec3(1, 0, 0));
      b.Box(Vec3(side * 0.13f, 0, 0) + turn * Vec3(0, 0.15f, 0), {0.02f, 0.15f, 0.04f}, turn, hub);
    }
    b.Box(Vec3(side * 0.14f, 0, 0), {0.02f, 0.06f, 0.06f}, Quat(1, 0, 0, 0), hub);
  }
}

}  // namespace

void RegisterVehicleMeshes() { MeshLibrary::Register("wheel", Wheel); }

}  // namespace swathe
