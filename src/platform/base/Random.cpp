/*
 * A seed is stretched into four state words, and each NextU32 steps that state once. The other
 * draws are each built on one NextU32, so the order and number of draws decide what later ones
 * return. Random forwards to a single static stream and also remembers the seed it was given.
 */
#include "platform/base/Random.hpp"

namespace swathe {
namespace {

struct RandomState {
  uint64_t seed = 0;
  RandomStream stream;
};

RandomState& State() {
  static RandomState state;
  return state;
}

uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// k must be 1 to 31, since a shift by 32 is undefined.
uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

}  // namespace

void RandomStream::InitState(uint64_t seed) {
  uint64_t x = seed;
  for (int i = 0; i < 4; i += 2) {
    // Each 64-bit output fills two state words. The mixing gives even seed 0 a usable state;
    // xoshiro would stay stuck on all zeros.
    uint64_t v = SplitMix(x);
    s_[i] = static_cast<uint32_t>(v);
    s_[i + 1] = static_cast<uint32_t>(v >> 32);
  }
}

uint32_t RandomStream::NextU32() {
  uint32_t* s = s_;
  const uint32_t result = Rotl(s[1] * 5, 7) * 9;
  // Saved before s[1] changes below; the order of these steps defines the sequence.
  const uint32_t t = s[1] << 9;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 11);
  return result;
}

int RandomStream::Range(int min, int max) {
  if (max <= min) return min;
  // Widened first, as max - min can overflow int.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
  // Lemire's multiply-shift: unbiased enough for game draws, no modulo bias for small spans.
  const uint64_t r = (static_cast<uint64_t>(NextU32()) * span) >> 32;
  // r is below span, so max is never returned: Range(0, 5) with a draw of 0x80000000 gives 2.
  return static_cast<int>(min + static_cast<int64_t>(r));
}

float RandomStream::Value() {
  // 24 random bits over 2^24 - 1 steps, so both 0 and 1 can come out.
  return static_cast<float>(NextU32() >> 8) / static_cast<float>((1u << 24) - 1);
}

float RandomStream::Range(float min, float max) { return min + (max - min) * Value(); }

void Random::InitState(uint64_t seed) {
  State().seed = seed;
  State().stream.InitState(seed);
}

uint64_t Random::Seed() { return State().seed; }
uint32_t Random::NextU32() { return State().stream.NextU32(); }
int Random::Range(int min, int max) { return State().stream.Range(min, max); }
float Random::Value() { return State().stream.Value(); }
float Random::Range(float min, float max) { return State().stream.Range(min, max); }

}  // namespace swathe
