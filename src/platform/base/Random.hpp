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

// A random source of its own, for draws that must not disturb the shared one
// (decoration drawn beside a race leaves the race's own draws where they were).
// Same generator and the same draw rules as Random.
class RandomStream {
 public:
  RandomStream() = default;
  explicit RandomStream(uint64_t seed) { InitState(seed); }
  void InitState(uint64_t seed);
  int Range(int min, int max);
  float Range(float min, float max);
  float Value();
  uint32_t NextU32();

 private:
  uint32_t s_[4] = {0x9E3779B9u, 0x243F6A88u, 0xB7E15162u, 0x85A308D3u};
};

}  // namespace swathe
