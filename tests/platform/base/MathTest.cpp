#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "platform/base/Math.hpp"

namespace swathe {
namespace {

void ExpectVecNear(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

bool SameBits(const Quat& x, const Quat& y) { return std::memcmp(&x, &y, sizeof(Quat)) == 0; }

// `count` random pairs of unit rotations, then the awkward ones: equal,
// opposite, a hair apart (the straight blend), at right angles, a half turn,
// not normalised.
std::vector<std::pair<Quat, Quat>> RotationPairs(std::mt19937& rng, int count) {
  std::uniform_real_distribution<float> u(-1, 1);
  auto random = [&] { return glm::normalize(Quat(u(rng), u(rng), u(rng), u(rng))); };
  std::vector<std::pair<Quat, Quat>> pairs;
  for (int i = 0; i < count; ++i) pairs.emplace_back(random(), random());
  const Quat q = random();
  pairs.push_back({q, q});
  pairs.push_back({q, -q});
  pairs.push_back({q, glm::normalize(q + Quat(1e-4f, 0, 0, 0))});
  pairs.push_back({Quat(1, 0, 0, 0), Quat(0, 1, 0, 0)});
  pairs.push_back({Quat(1, 0, 0, 0), EulerDegrees(0, 180, 0)});
  pairs.push_back({Quat(2, 0, 0, 0), Quat(0, 0, 3, 0)});
  return pairs;
}

TEST(Math, EulerAxesFollowTheWorldConvention) {
  // A positive turn about up takes +z toward +x.
  ExpectVecNear(EulerDegrees(0, 90, 0) * kVecForward, kVecRight);
  // Composition order: z first, then x, then y.
  const Quat q = EulerDegrees(30, 40, 50);
  const Quat expected = glm::angleAxis(glm::radians(40.0f), kVecUp) *
                        glm::angleAxis(glm::radians(30.0f), kVecRight) *
                        glm::angleAxis(glm::radians(50.0f), kVecForward);
  const Vec3 probe(0.3f, -0.5f, 0.8f);
  ExpectVecNear(q * probe, expected * probe);
}

TEST(Math, EulerRoundTrip) {
  const Vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 15, 5}, {0, 345, 5}, {80, 200, 300}};
  for (const Vec3& e : cases) {
    const Quat q = EulerDegrees(e);
    // Goes through angles and back to a quaternion, since different angle triples can describe one
    // rotation.
    const Quat back = EulerDegrees(ToEulerDegrees(q));
    EXPECT_LT(AngleDegrees(q, back), 0.05f) << e.x << "," << e.y << "," << e.z;
  }
}

// A blend at its end (or past it) is the full slerp's answer to the bit: the
// animators and the camera settle through it every frame.
TEST(Math, ASlerpAtItsEndIsTheFullSlerpToTheBit) {
  std::mt19937 rng(5);
  for (const auto& [a, b] : RotationPairs(rng, 20000)) {
    const Quat full = glm::normalize(glm::slerp(a, b, 1.0f));
    ASSERT_TRUE(SameBits(SlerpClamped(a, b, 1.0f), full));
    ASSERT_TRUE(SameBits(SlerpClamped(a, b, 3.0f), full)) << "clamped to the end";
  }
}

// A slerp whose two ends are worked out once gives the plain slerp's answer
// to the bit, at every factor: the animators blend between the same two keys
// through it every frame.
TEST(Math, AnArcSlerpsAsTheSlerpBetweenItsEnds) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<std::pair<Quat, Quat>> pairs = RotationPairs(rng, 5000);
  pairs.push_back({Quat(1, 0, 0, 0), Quat(std::nanf(""), 0, 0, 0)});  // and not a number
  const float factors[] = {0.0f, 1e-7f, 0.25f, 0.5f, 0.7071f, 0.999999f, 1.0f, -2.0f, 3.0f};
  int n = 0;
  for (const auto& [a, b] : pairs) {
    const SlerpArc arc = MakeSlerpArc(a, b);
    for (float t : factors) {
      const Quat plain = SlerpClamped(a, b, t), arced = SlerpClamped(arc, t);
      const bool bothNan = std::isnan(plain.w) && std::isnan(arced.w);
      ASSERT_TRUE(bothNan || SameBits(plain, arced)) << "pair " << n << " at " << t;
    }
    for (int k = 0; k < 4; ++k) {
      const float t = (u(rng) + 1) * 0.5f;
      ASSERT_TRUE(SameBits(SlerpClamped(a, b, t), SlerpClamped(arc, t)))
          << "pair " << n << " at " << t;
    }
    ++n;
  }
}

TEST(Math, SlerpFactorIsClamped) {
  const Quat a = EulerDegrees(0, 0, 0), b = EulerDegrees(0, 90, 0);
  // Factors 7 and -1 must stop at the ends; 0.5 of a 90 degree turn is 45.
  EXPECT_LT(AngleDegrees(SlerpClamped(a, b, 7.0f), b), 1e-3f);
  EXPECT_LT(AngleDegrees(SlerpClamped(a, b, -1.0f), a), 1e-3f);
  EXPECT_NEAR(AngleDegrees(SlerpClamped(a, b, 0.5f), a), 45.0f, 1e-2f);
}

}  // namespace
}  // namespace swathe
