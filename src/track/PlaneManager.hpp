// PlaneManager: lays the track out as a straight row of 60-unit segments, each
// 10 units lower than the one before. Builds the first segment at a reset,
// appends one when the player passes the centre of the last, and a finish
// segment after every extension once ten segments exist (on the next frame,
// so no frame makes two segments).
#pragma once

#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class WorldPlane;

class PlaneManager : public Component {
 public:
  static PlaneManager* Instance;

  Ref<GameObject> planeAnchor;               // parent of every segment, at the origin
  std::vector<TemplateOf<WorldPlane>> planeItem;  // entry 0 first; 0..2 afterwards
  TemplateOf<WorldPlane> planeFinishPrefab;
  // Live segments, not owned. A reset drops them (they are destroyed with the track).
  std::vector<Ref<WorldPlane>> worldPlanes;
  int mPlaneIndex = 0;
  float planeLength = 60;
  float planePosZ = 0;
  bool startPlane = false;
  int num = 0;
  int random = 0;

  void Fields(FieldVisitor& v) override;
  std::string CheckData() const override;
  void Awake() override;
  void OnDestroy() override;
  void Update() override;

  void StartPlane();
  void ResetPlane();

 private:
  WorldPlane* CreateOrdinary(const TemplateOf<WorldPlane>& t, int padCount);
  void CreateFinish();
  // Everything that dresses a segment once it is on the track (the roadside
  // scenery) hangs off this one call.
  void SegmentAppended(const WorldPlane& plane);
  bool finishDue_ = false;
};

}  // namespace swathe
