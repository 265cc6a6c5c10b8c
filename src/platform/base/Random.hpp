// The one seedable random source of the game. Integer draws are half-open
// (Range(0, 5) gives 0..4), real draws include both ends. The generator is
// our own (xoshiro128**) so a seed gives the same sequence on every platform.
#pragma once

#include <cstdint>

namespace swathe {

class Random {
 public:
  static void InitState(uint64_t seed);
  static uint64_t Seed();
  // Integer in [min, max); returns min when max <= min.
  static int Range(int min, int max);
  // Real number in [min, max], both ends included.
  static float Range(float min, float max);
  // Real number in [0, 1].
  static float Value();
  static uint32_t NextU32();
};

}  // namespace swathe
