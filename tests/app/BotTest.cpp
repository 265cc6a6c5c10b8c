// The bot's lane scores: what a lane is worth for the crops, opponents and
// hazards ahead, exactly as if each lane were scored alone over all of them
// (bot races replay to the same log only if every score is the same to the bit).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "app/Bot.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {
namespace {

using Box = Bot::Box;
using Target = Bot::Target;

// One lane scored alone, term by term, over everything the bot read. The
// figures are the bot's: cutter half width 1.3, body half width 1.9, the
// vehicle's side and forward speeds, 16 units read for crops, 44 for hazards,
// 24 hunted ahead, hit within 1 unit, a knock-out worth 150.
float LaneAlone(float x, const Vec3& p, const std::vector<Target>& targets,
                const std::vector<Vec3>& crops, const std::vector<Box>& hazards) {
  const float side = PlayerController::kSideSpeed, forward = PlayerController::kForwardSpeed;
  float score = 0;
  for (const Target& t : targets) {
    if (std::abs(t.position.x - x) > 1.0f) continue;
    const float dz = std::max(0.0f, t.position.z - p.z);
    const float seconds = t.closing > 0 ? dz / t.closing : 0.3f;
    if (std::abs(x - p.x) > side * seconds + 0.5f) continue;
    score += 150.0f * (1.0f + (24.0f - dz) / 24.0f);
  }
  for (const Vec3& c : crops) {
    if (std::abs(c.x - x) > 1.3f) continue;
    const float dz = c.z - p.z;
    if (std::abs(x - p.x) > side * dz / forward + 0.5f) continue;
    score += 1.0f + (16.0f - dz) / 16.0f;
  }
  for (const Box& b : hazards) {
    if (b.max.z < p.z - 1.5f || b.min.z > p.z + 44.0f) continue;
    const float dz = std::max(0.0f, b.min.z - p.z - 2.0f);
    const float reach = side * dz / forward;
    const float atHazard = p.x + std::clamp(x - p.x, -reach, reach);
    if (b.max.x < atHazard - 1.9f || b.min.x > atHazard + 1.9f) continue;
    score -= 1000.0f + 100.0f * (44.0f - dz);
  }
  return score - 0.5f * std::abs(x - p.x);
}

void ExpectSameAsAlone(const Vec3& p, const std::vector<Target>& targets,
                       const std::vector<Vec3>& crops, const std::vector<Box>& hazards) {
  const auto scores = Bot::ScoreLanes(p, targets, crops, hazards);
  for (int k = 0; k < Bot::kLanes; ++k) {
    const float alone = LaneAlone(Bot::LaneX(k), p, targets, crops, hazards);
    EXPECT_EQ(std::memcmp(&scores[k], &alone, sizeof(float)), 0)
        << "lane " << Bot::LaneX(k) << ": " << scores[k] << " against " << alone;
  }
}

TEST(BotLanes, TheLanesRunHalfAUnitApartAcrossTheTrack) {
  EXPECT_EQ(Bot::LaneX(0), -9.0f);
  EXPECT_EQ(Bot::LaneX(18), 0.0f);
  EXPECT_EQ(Bot::LaneX(Bot::kLanes - 1), 9.0f);
}

TEST(BotLanes, ACropCountsOnTheLanesWithinTheCuttersReachOfIt) {
  const Vec3 p(2, 0, 0);
  // Right at the vehicle's lane, 8 units ahead: worth 1.5 there and on the
  // lanes up to 1.3 units either side, less the step to the side; nothing
  // further out. One 2 units ahead but 4 to the side is out of reach.
  const auto one = Bot::ScoreLanes(p, {}, {Vec3(2, 0, 8), Vec3(6, 0, 2)}, {});
  for (int k = 0; k < Bot::kLanes; ++k) {
    const float x = Bot::LaneX(k);
    const float side = 0.5f * std::abs(x - 2);
    SCOPED_TRACE(x);
    if (std::abs(x - 2) <= 1.3f)
      EXPECT_FLOAT_EQ(one[k], 1.5f - side);
    else
      EXPECT_FLOAT_EQ(one[k], -side);
  }
  // Exactly at the cutter's edge from a lane, and past the track's edges.
  ExpectSameAsAlone(Vec3(0, 0, 0), {}, {Vec3(1.3f, 0, 4), Vec3(-1.3f, 0, 4), Vec3(-7.7f, 0, 5)},
                    {});
  ExpectSameAsAlone(Vec3(0, 0, 0), {}, {Vec3(-10.3f, 0, 4), Vec3(10.3f, 0, 4), Vec3(10.31f, 0, 4)},
                    {});
  ExpectSameAsAlone(Vec3(0, 0, 0), {},
                    {Vec3(-1e30f, 0, 4), Vec3(1e30f, 0, 4), Vec3(INFINITY, 0, 4)}, {});
  ExpectSameAsAlone(Vec3(3.7f, 0, 2), {}, {Vec3(NAN, 0, 4), Vec3(2.2f, 0, 9)}, {});
  // At the edge of the sideways reach (1.9 units at 8 ahead), behind, level,
  // and at distances that are not numbers.
  ExpectSameAsAlone(Vec3(0.1f, 0, 0), {},
                    {Vec3(2, 0, 8), Vec3(-1.8f, 0, 8), Vec3(0.5f, 0, -1), Vec3(0.5f, 0, 0),
                     Vec3(1, 0, INFINITY), Vec3(1, 0, -INFINITY), Vec3(1, 0, NAN)},
                    {});
  ExpectSameAsAlone(Vec3(-9, 0, 0), {}, {Vec3(-8.6f, 0, 3), Vec3(-10.2f, 0, 12)}, {});
  ExpectSameAsAlone(Vec3(9, 0, 0), {}, {Vec3(8.6f, 0, 3), Vec3(10.2f, 0, 12)}, {});
}

TEST(BotLanes, AHundredReadsOfTheTrackScoreAsEachLaneAlone) {
  std::mt19937 rng(7);
  auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (int read = 0; read < 100; ++read) {
    SCOPED_TRACE(read);
    const Vec3 p(u(-9, 9), 0, u(0, 500));
    std::vector<Vec3> crops;
    const int rows = 4 + read % 30;
    for (int r = 0; r < rows; ++r) {
      const float z = p.z + 0.5f + r * 0.5f;
      for (int i = 0; i < 20; ++i) {
        // Many on the grid the segments use, some anywhere.
        const float x = i % 3 ? -9.5f + i * 1.0f : u(-11, 11);
        if (u(0, 1) < 0.7f) crops.emplace_back(x, 0, z);
      }
    }
    std::vector<Target> targets;
    for (int i = 0; i < read % 4; ++i)
      targets.push_back({Vec3(u(-9, 9), 0, p.z + u(-1.5f, 24)), u(-2, 6)});
    std::vector<Box> hazards;
    for (int i = 0; i < read % 5; ++i) {
      const float x = u(-10, 8), z = p.z + u(-4, 50);
      hazards.push_back({Vec3(x, 0, z), Vec3(x + u(0.5f, 9), 2, z + u(0.5f, 3))});
    }
    ExpectSameAsAlone(p, targets, crops, hazards);
  }
}

}  // namespace
}  // namespace swathe
