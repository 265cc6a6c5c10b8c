// The crops the track is sown with. Each kind comes in looks "<kind>_a",
// "<kind>_b", "<kind>_c"; the bare kind name is its first look. Crops stand on
// the origin, about 1 unit high and 0.7 across, and carry their own palette (a
// material colour multiplies it).
#pragma once

#include <array>

namespace swathe {

inline constexpr std::array<const char*, 6> kCropKinds = {"grass",     "flower", "rice",
                                                          "bluegrass", "cactus", "sunflower"};
inline constexpr int kCropLooks = 3;

// Registers every look of every kind with the mesh library (once, at boot).
void RegisterCropMeshes();

}  // namespace swathe
