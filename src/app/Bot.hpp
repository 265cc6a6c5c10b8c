// Bot: plays like a player through the "Horizontal" axis. Looks a short way
// down the track, picks the lane with the most standing crops that keeps the
// cutter clear of fences and bridges, and steers toward it; an opponent it can
// reach on a clear lane is worth more than crops, and it drives into it.
#pragma once

#include <array>
#include <vector>

#include "platform/base/Math.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Handle.hpp"
#include "track/WorldPlane.hpp"

namespace swathe {

class EngineController;
class Game;
class WorldPlane;
class WorldGrassLine;

class Bot {
 public:
  // The axis value for the coming frame: -1, 0 or +1 for the cutter, in
  // tenths from -1 to 1 for the wheeled car.
  float Steer(Game& game);
  float targetX() const { return targetX_; }

  using Box = WorldBounds;
  // An opponent the bot can still reach: where it is and how fast the bot closes in.
  struct Target {
    Vec3 position;
    float closing;
  };
  // The lanes the bot picks from, half a unit apart across the track.
  static constexpr int kLanes = 37;
  static constexpr float LaneX(int lane) { return -9.0f + 0.5f * static_cast<float>(lane); }
  // What each lane is worth to a vehicle at `p`: the knock-outs it meets in
  // time, the crops it takes (nearer rows counting more), a hazard in the way
  // ruling it out, and a little less the further it lies to the side.
  static std::array<float, kLanes> ScoreLanes(const Vec3& p, const std::vector<Target>& targets,
                                              const std::vector<Vec3>& crops,
                                              const std::vector<Box>& hazards);

 private:
  // What the bot knows of one segment, read once when the segment appears:
  // segments do not move once placed, and their rows only ever go away.
  struct SegmentInfo {
    Ref<WorldPlane> plane;
    float z = 0;
    std::vector<Box> hazards;
    std::vector<Ref<WorldGrassLine>> rows;  // in z order
  };
  // The steering axis for the wheeled car, `error` units from its lane.
  float SteerCar(const EngineController& car, float error) const;
  void RefreshSegments();
  void Read(const Vec3& p);
  void ReadOpponents(const Vec3& p);

  std::vector<SegmentInfo> segments_;
  std::vector<Box> hazards_;
  int frame_ = 0;
  float targetX_ = 0;
  std::vector<Vec3> crops_;
  std::vector<Target> targets_;
  CachedComponent<EngineController> car_;  // on the player's vehicle
};

}  // namespace swathe
