/*
 * Drives the vehicle into a trigger-only bridge and checks that the cutter's contact, not a player
 * crash, loses the race.
 */
#include "platform/base/Log.hpp"
#include "support/RaceTest.hpp"

namespace swathe {
namespace {

TEST_F(RaceTest, ACutterInABridgeLosesTheRace) {
  extra = R"(, {"name": "Bridge", "position": [0, 2, -10], "components": [{"type": "WorldBridge"},
                {"type": "BoxCollider", "isTrigger": true, "size": [6, 4, 1]}]})";
  StartRace();
  RunUntilOver(3);
  EXPECT_TRUE(Log::Contains("-----CarCut----"));
  EXPECT_FALSE(Log::Contains("-----PlayerDie----"));
  EXPECT_TRUE(player().isDamage);
  // One second, enough for the result that follows 0.8 s later.
  Frames(60);
  EXPECT_EQ(gm().lastResult(), 0);
}

}  // namespace
}  // namespace swathe
