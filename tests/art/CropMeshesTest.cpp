// The crop meshes: every kind has three looks of its own, answers to its bare
// name, stands on the origin at about the size the track expects, and draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "art/CropMeshes.hpp"
#include "art/GameArt.hpp"
#include "platform/render/Meshes.hpp"
#include "support/GlFixture.hpp"

namespace swathe {
namespace {

// Before the first renderer starts, as at boot.
[[maybe_unused]] const bool kArt = (RegisterGameArt(), true);

// The raw bytes of the whole vertex array, so two meshes compare equal only if every vertex
// matches in every field and in the same order.
std::string Bytes(MeshId id) {
  const auto& v = MeshLibrary::Get(id).vertices;
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(MeshVertex));
}

class CropMeshesTest : public test::GlTest {};

TEST_F(CropMeshesTest, EveryLookIsItsOwnMeshAndDraws) {
  RegisterGameArt();  // again: nothing changes
  AddTestSettings(100, 200);
  // From 1.6 up and 2.2 back, the origin lies about 36 degrees down, so a tilt of 35 puts it near
  // the middle of the picture.
  AddCamera({0, 1.6f, -2.2f}, {35, 0, 0});
  // Taken before any mesh is added: the empty picture that each later shot is compared with.
  const Image sky = Shot();
  for (const char* kind : kCropKinds) {
    const std::string k = kind;
    const MeshId a = MeshLibrary::Find(k + "_a"), b = MeshLibrary::Find(k + "_b"),
                 c = MeshLibrary::Find(k + "_c");
    ASSERT_NE(a, kNoMesh) << k;
    ASSERT_NE(b, kNoMesh) << k;
    ASSERT_NE(c, kNoMesh) << k;
    EXPECT_EQ(MeshLibrary::Find(k), a) << "the bare name is the first look";
    EXPECT_NE(Bytes(a), Bytes(b)) << k;
    EXPECT_NE(Bytes(b), Bytes(c)) << k;
    // All three pairs are needed: a and c could be equal even when both differ from b.
    EXPECT_NE(Bytes(a), Bytes(c)) << k;
    for (const MeshId id : {a, b, c}) {
      const MeshData& m = MeshLibrary::Get(id);
      // Three vertices make a triangle, so a remainder would mean a broken one.
      EXPECT_EQ(m.vertices.size() % 3, 0u) << m.name;
      EXPECT_GT(m.boundsRadius, 0.3f) << m.name;
      EXPECT_LT(m.boundsRadius, 1.0f) << m.name;
      float low = 1e9f, high = -1e9f;
      for (const MeshVertex& v : m.vertices) {
        low = std::min(low, v.position[1]);
        high = std::max(high, v.position[1]);
      }
      EXPECT_NEAR(low, 0, 0.05f) << m.name << " stands on the origin";
      EXPECT_GT(high, 0.55f) << m.name;
      EXPECT_LT(high, 1.5f) << m.name;

      // Moved by minus its bounds centre, so each mesh is centred on the point the camera looks
      // at, whatever its height.
      MeshRenderer* r = AddMesh(m.name.c_str(), -m.boundsCenter, {1, 1, 1, 1}, false);
      const Image img = Shot();
      int covered = 0;
      // Steps over four bytes a pixel and adds the red and green differences: 20 and 15 make 35,
      // which is over 30 and counts. Blue and alpha are not looked at.
      for (size_t i = 0; i < img.rgba.size(); i += 4)
        covered +=
            std::abs(img.rgba[i] - sky.rgba[i]) + std::abs(img.rgba[i + 1] - sky.rgba[i + 1]) > 30;
      EXPECT_GT(covered, 300) << m.name << " covers too few pixels";
      // Removed at once, so the next look is not counted together with this one.
      scene->DestroyImmediate(r->gameObject());
    }
  }
}

}  // namespace
}  // namespace swathe
