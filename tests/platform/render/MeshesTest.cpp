// The mesh library: names, aliases and ids of registered meshes, and when it
// refuses one. Registration changes the process-wide library, so those cases
// run in a fresh copy of the test program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "TestMeshes.hpp"
#include "platform/base/Log.hpp"
#include "platform/render/Meshes.hpp"

namespace swathe {
namespace {

TEST(MeshLibrary, PrimitivesComeFirstAndRegisteredMeshesFollow) {
  const char* primitives[] = {"box", "plane", "cylinder", "cone", "sphere", "capsule"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(MeshLibrary::Find(primitives[i]), i) << primitives[i];
  std::set<MeshId> ids;
  for (const char* name : test::kTestMeshes) {
    const MeshId id = MeshLibrary::Find(name);
    EXPECT_GE(id, 6) << name;
    EXPECT_LT(id, MeshLibrary::Count()) << name;
    EXPECT_EQ(MeshLibrary::Get(id).name, name);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), std::size(test::kTestMeshes));
  EXPECT_EQ(MeshLibrary::Count(), static_cast<int>(6 + std::size(test::kTestMeshes)));
  EXPECT_EQ(MeshLibrary::Find("test_tuft"), MeshLibrary::Find("test_tuft_a"));
  EXPECT_EQ(MeshLibrary::Find("teapot"), kNoMesh);
  EXPECT_EQ(MeshLibrary::Find(""), kNoMesh);
}

// Runs `checks` in a fresh process (the library there has not been closed by
// a renderer); it prints what failed and exits non-zero on a failure.
void InFreshProcess(void (*checks)()) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        checks();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

#define FRESH_CHECK(cond)                          \
  do {                                             \
    if (!(cond)) {                                 \
      std::fprintf(stderr, "failed: %s\n", #cond); \
      std::exit(1);                                \
    }                                              \
  } while (false)

TEST(MeshLibrary, RefusesEmptyAndTakenNamesAndMeshesAfterARendererStarted) {
  InFreshProcess([] {
    auto box = [](MeshBuilder& b) { b.Box({0, 0, 0}, {1, 1, 1}, Quat(1, 0, 0, 0), {1, 1, 1, 1}); };
    const int before = MeshLibrary::Count();
    const MeshId fresh = MeshLibrary::Register("fresh", box);
    FRESH_CHECK(fresh == before);
    FRESH_CHECK(MeshLibrary::Get(fresh).vertices.size() == 36);
    FRESH_CHECK(MeshLibrary::Get(fresh).boundsRadius > 1.7f);  // the bounds are filled in
    FRESH_CHECK(MeshLibrary::Alias("fresh_alias", fresh));
    FRESH_CHECK(MeshLibrary::Find("fresh_alias") == fresh);

    Log::ClearCapture();
    FRESH_CHECK(MeshLibrary::Register("", box) == kNoMesh);
    FRESH_CHECK(MeshLibrary::Register("box", box) == kNoMesh);
    FRESH_CHECK(Log::Contains("MeshLibrary: the name \"box\" is taken"));
    FRESH_CHECK(!MeshLibrary::Alias("fresh", fresh));
    FRESH_CHECK(!MeshLibrary::Alias("nowhere", MeshLibrary::Count()));
    FRESH_CHECK(!MeshLibrary::Alias("nowhere", kNoMesh));
    FRESH_CHECK(MeshLibrary::Find("box") == 0);  // a refusal changes nothing
    FRESH_CHECK(MeshLibrary::Count() == before + 1);

    MeshLibrary::Close();
    FRESH_CHECK(MeshLibrary::Register("late", box) == kNoMesh);
    FRESH_CHECK(!MeshLibrary::Alias("late_alias", fresh));
    FRESH_CHECK(MeshLibrary::Find("late") == kNoMesh);
    FRESH_CHECK(Log::Contains(
        "MeshLibrary: \"late\" comes after a renderer started; meshes are registered at boot"));
    FRESH_CHECK(MeshLibrary::Count() == before + 1);
  });
}

}  // namespace
}  // namespace swathe
