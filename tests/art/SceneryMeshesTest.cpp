// The roadside scenery meshes: each is registered and has a shape of its own,
// and each fits the verge it is placed on: no wider than 3 units either side
// of its origin (placed 13 or more from the centre line, it stays clear of the
// fence at 10) and standing on the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "art/GameArt.hpp"
#include "art/SceneryMeshes.hpp"
#include "platform/render/Meshes.hpp"

namespace swathe {
namespace {

[[maybe_unused]] const bool kArt = (RegisterGameArt(), true);

TEST(SceneryMeshesTest, EveryItemIsRegisteredDistinctAndFitsTheVerge) {
  std::set<std::string> shapes;
  for (const char* name : kSceneryMeshes) {
    const MeshId id = MeshLibrary::Find(name);
    ASSERT_NE(id, kNoMesh) << name;
    const MeshData& mesh = MeshLibrary::Get(id);
    ASSERT_GE(mesh.vertices.size(), 36u) << name;
    EXPECT_EQ(mesh.vertices.size() % 3, 0u) << name;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const MeshVertex& v : mesh.vertices) {
      minX = std::min(minX, v.position[0]);
      maxX = std::max(maxX, v.position[0]);
      minY = std::min(minY, v.position[1]);
      maxY = std::max(maxY, v.position[1]);
    }
    EXPECT_GE(minX, -3.0f) << name;
    EXPECT_LE(maxX, 3.0f) << name;
    // Turning parts are centred on their hub; the rest stand on the origin.
    const bool hub =
        std::string(name) == "sceneryWaterWheel" || std::string(name) == "sceneryWindmillSails";
    EXPECT_GE(minY, hub ? -3.0f : -0.6f) << name;
    EXPECT_LE(maxY, 7.0f) << name;
    if (!hub) {
      EXPECT_GT(maxY, 0.5f) << name << " barely shows above the ground";
    }
    shapes.insert(std::string(reinterpret_cast<const char*>(mesh.vertices.data()),
                              mesh.vertices.size() * sizeof(MeshVertex)));
  }
  EXPECT_EQ(shapes.size(), kSceneryMeshes.size()) << "two items share one shape";
}

}  // namespace
}  // namespace swathe
