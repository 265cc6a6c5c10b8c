/*
 * Adds the render tests' meshes to the library during static initialisation, as the side effect of
 * setting a constant. Three passes each register one tuft and one bulb, whose lean and height grow
 * with the pass number.
 */
#include "TestMeshes.hpp"

#include <cmath>
#include <string>

#include "platform/render/Meshes.hpp"

namespace swathe::test {
namespace {

bool RegisterTestMeshes() {
  const Color root{0.1f, 0.5f, 0.1f, 1}, tip{0.7f, 0.9f, 0.3f, 1};
  const char* looks[] = {"_a", "_b", "_c"};
  for (int look = 0; look < 3; ++look) {
    const float lean = 0.15f + 0.15f * static_cast<float>(look);
    const MeshId tuft =
        MeshLibrary::Register(std::string("test_tuft") + looks[look], [&](MeshBuilder& b) {
          for (int i = 0; i < 5; ++i) {
            // Five steps of 1.2566 radians make one full turn, so the blades spread evenly.
            const float a = 1.2566f * static_cast<float>(i);
            b.Blade({0, 0, 0}, {lean * std::cos(a), 1, lean * std::sin(a)}, 0.15f, root, tip);
          }
        });
    if (look == 0) MeshLibrary::Alias("test_tuft", tuft);
    const float h = 0.6f + 0.2f * static_cast<float>(look);
    MeshLibrary::Register(std::string("test_bulb") + looks[look], [&](MeshBuilder& b) {
      // The widest ring sits at 0.6 of the height, 0.36 up for the 0.6 bulb, so it stays above the
      // ring at 0.1.
      b.Lathe({{0, 0}, {0.3f, 0.1f}, {0.35f, h * 0.6f}, {0, h}}, 8, {0, 0, 0}, Quat(1, 0, 0, 0),
              Color{0.6f, 0.2f, 0.7f, 1}, Color{1, 0.5f, 0.8f, 1});
      b.Box({0, h, 0}, {0.08f, 0.08f, 0.08f}, Quat(1, 0, 0, 0), Color{1, 0.85f, 0.1f, 1});
    });
  }
  return true;
}

[[maybe_unused]] const bool kRegistered = RegisterTestMeshes();

}  // namespace
}  // namespace swathe::test
