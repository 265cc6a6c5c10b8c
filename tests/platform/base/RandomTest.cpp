/*
 * Checks the ranges and repeatability of the shared generator and of separate RandomStream
 * objects. The shared generator is global state, so each test that draws from it seeds it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "platform/base/Random.hpp"

namespace swathe {
namespace {

TEST(Random, IntegerDrawsAreHalfOpenAndCoverTheRange) {
  Random::InitState(7);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int v = Random::Range(-2, 2);
    ASSERT_GE(v, -2);
    ASSERT_LT(v, 2);
    seen.insert(v);
  }
  EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1}));
  EXPECT_EQ(Random::Range(5, 5), 5);
  // An empty or reversed range gives back its first argument.
  EXPECT_EQ(Random::Range(5, 3), 5);
}

TEST(Random, AStreamOfItsOwnDrawsLikeTheSharedOneAndLeavesItAlone) {
  Random::InitState(42);
  std::vector<uint32_t> shared;
  for (int i = 0; i < 8; ++i) shared.push_back(Random::NextU32());
  // Rewinds the shared sequence, so both generators start from the same seed and can be compared
  // draw by draw with the recorded values.
  Random::InitState(42);
  RandomStream stream(42);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(stream.NextU32(), shared[static_cast<size_t>(i)]) << "draw " << i;
    // Drawing from the stream in between moves the shared sequence not at all.
    EXPECT_EQ(Random::NextU32(), shared[static_cast<size_t>(i)]) << "draw " << i;
  }
  RandomStream a(3), b(3);
  for (int i = 0; i < 100; ++i) {
    const int v = a.Range(0, 3);
    ASSERT_EQ(v, b.Range(0, 3));
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3);
    // Mixes integer and real draws, so a and b stay equal only if both kinds advance the two
    // streams alike.
    const float f = a.Range(-8.0f, -5.0f);
    ASSERT_EQ(f, b.Range(-8.0f, -5.0f));
    ASSERT_GE(f, -8.0f);
    ASSERT_LE(f, -5.0f);
  }
}

TEST(Random, RealDrawsIncludeBothEnds) {
  Random::InitState(11);
  float lo = 1, hi = 0;
  // With this many draws about 20 should land within 1e-4 of each end, so both limits below are
  // reached comfortably.
  for (int i = 0; i < 200000; ++i) {
    const float v = Random::Range(0.0f, 1.0f);
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_LT(lo, 1e-4f);
  EXPECT_GT(hi, 1 - 1e-4f);
}

TEST(Random, SameSeedSameSequence) {
  auto draw = [](uint64_t seed) {
    Random::InitState(seed);
    std::vector<int> v;
    for (int i = 0; i < 50; ++i) v.push_back(Random::Range(0, 1000));
    return v;
  };
  EXPECT_EQ(draw(42), draw(42));
  EXPECT_NE(draw(42), draw(43));
}

}  // namespace
}  // namespace swathe
