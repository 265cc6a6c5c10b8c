// The render tests' own meshes, registered before any test runs (the library
// takes meshes until the first renderer starts): "test_tuft_a".."_c", blades
// leaning three ways, "test_bulb_a".."_c", turned shapes of three heights, and
// "test_tuft" for the first tuft.
#pragma once

namespace swathe::test {

inline constexpr const char* kTestMeshes[] = {"test_tuft_a", "test_tuft_b", "test_tuft_c",
                                              "test_bulb_a", "test_bulb_b", "test_bulb_c"};

}  // namespace swathe::test
