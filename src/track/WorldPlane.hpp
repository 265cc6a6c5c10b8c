// WorldPlane: one 60-unit segment of the track. Places itself on the downhill
// line, switches on a random subset of its speed pads, adds its finish line
// when its template is a finish piece, and drops out of the streamer's list
// once the player has left it behind. It also clears its crop rows as the
// player passes them, so no row needs a per-frame hook of its own.
#pragma once

#include <vector>

#include "platform/base/Math.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class WorldPlaneFinishLine;
class WorldPlaneFrontTrigger;
class WorldGrassLine;

// An axis-aligned box in world space.
struct WorldBounds {
  Vec3 min, max;
};

class WorldPlane : public Component {
 public:
  // The track's slope, stated here only: a segment that starts `posZ` units
  // down the track sits 10 units lower for every 60 units of it (1 in 6).
  static float HeightAt(float posZ) { return posZ / 60.0f * -10.0f; }

  TemplateOf<WorldPlaneFrontTrigger> frontTriggerPrefab;
  TemplateOf<WorldPlaneFinishLine> finishLinePrefab;
  Ref<GameObject> WorldAddSpeedParent;  // its direct children are the speed pads
  bool isThin = false;
  bool isRandWidth = false;
  bool isFinishPlane = false;
  bool isLevelFinish = false;  // set by the streamer on its finish segment
  float planeLength = 60;
  int randGrassWidth = 6;
  float num = 0;  // the segment's height
  std::vector<int> numList;

  void Fields(FieldVisitor& v) override;
  std::string CheckData() const override;
  void FixedUpdate() override;

  void SetPlaneData(float len, float posZ);
  void randomAddSpeed(int count);
  void ResetAddSpeed();
  // Places a front trigger at the entry edge; nothing in the race calls it.
  WorldPlaneFrontTrigger* SpawnFrontTrigger(float len);

  // The crop rows below this segment, in the order they were made (each row
  // joins the segment above it when it wakes); passed rows read as empty.
  const std::vector<Ref<WorldGrassLine>>& rows() const { return rows_; }
  void AddRow(WorldGrassLine& row);
  // World bounds of the colliders that crash a vehicle ("Fence" tag, bridges),
  // read from the segment's objects without walking its crop rows.
  std::vector<WorldBounds> HazardBounds() const;

 private:
  void SpawnFinishLine(float len);
  // Clears the rows the player has passed by more than 6 units.
  void ClearPassedRows(float playerZ);

  std::vector<Ref<WorldGrassLine>> rows_;
  size_t firstUncleared_ = 0;  // rows before it are cleared
  float nextRowZ_ = 0;         // the lowest world z of the uncleared rows
  bool rowsDirty_ = true;      // nextRowZ_ to be worked out again
};

}  // namespace swathe
