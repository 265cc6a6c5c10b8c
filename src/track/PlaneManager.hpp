// PlaneManager: lays the track out as a straight row of 60-unit segments down
// the slope (WorldPlane::HeightAt). Builds the first segment at a reset,
// appends one when the player passes the centre of the last, and a finish
// segment after every extension once ten segments exist (on the next step,
// so no step makes two segments).
//
// It watches the player at every physics step, not every frame: a segment
// draws from the track's own stream (its pads, its crops' looks; see
// TrackCode.hpp), and the cuts of each step draw from the shared one, so it
// must come between the same two steps at any frame rate for a race to be the same.
#pragma once

#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/ManagerRef.hpp"
#include "platform/scene/Scene.hpp"

namespace swathe {

class WorldPlane;

class PlaneManager : public Component {
 public:
  static ManagerRef<PlaneManager> Instance;

  Ref<GameObject> planeAnchor;                    // parent of every segment, at the origin
  std::vector<TemplateOf<WorldPlane>> planeItem;  // entry 0 first; 0..2 afterwards
  TemplateOf<WorldPlane> planeFinishPrefab;
  // Live segments, not owned. A reset drops them (they are destroyed with the track).
  std::vector<Ref<WorldPlane>> worldPlanes;
  int mPlaneIndex = 0;
  float planeLength = 60;
  float planePosZ = 0;
  bool startPlane = false;
  // Ordinary segments laid this session; kept through resets. The first
  // kOpeningSegments of a session come from the first two kinds only.
  int num = 0;
  int random = 0;
  static constexpr int kOpeningSegments = 4;

  void Fields(FieldVisitor& v) override;
  std::string CheckData() const override;
  void Awake() override;
  void OnDestroy() override;
  // Drops the segments built ahead of time (their templates changed); the
  // next ones are built from the templates as they are now.
  void DiscardPrepared();
  void FixedUpdate() override;

  void StartPlane();
  // Whether the next race lays the session's opening, and the choice made for
  // it: a race on a track code lays it as the code says. An opening that a
  // race ended in the middle of starts over, so every race lays either the
  // whole opening or none of it (and its track code can say which).
  bool OpeningNext() const { return num < kOpeningSegments; }
  void StartOpening(bool opening);
  // Takes the track down. Segments within sight or reach of the start go at
  // once (their standing crops now, the rest at the end of the frame); those
  // farther off stay under the anchor for a few steps and come down a slice a
  // step, so the restart frame does not pay for a whole track of crops.
  void ResetPlane();
  // Old segments still being taken apart (none a few frames after a reset).
  size_t retiringCount() const { return retiring_.size(); }

 private:
  WorldPlane* CreateOrdinary(const TemplateOf<WorldPlane>& t, int padCount);
  void CreateFinish();
  // Makes a segment from its template, from the tree built ahead when there is one.
  WorldPlane* MakeSegment(const TemplateOf<WorldPlane>& t, float posZ);
  // Builds the trees of the templates ahead (the one whose tree was used
  // last), a slice of one a step, so the frame that appends a segment only
  // has to wake it and no frame builds a whole segment.
  void PrepareOne();
  // Everything that dresses a segment once it is on the track (the roadside
  // scenery) hangs off this one call.
  void SegmentAppended(const WorldPlane& plane);
  // Takes a slice of the old track's segments out of sight apart (see ResetPlane).
  void RetireSome();
  bool finishDue_ = false;
  // Steps after a reset that do no work ahead (no tree built, nothing taken
  // down): the first, which lands in the frame the reset has used already.
  int quietSteps_ = 0;
  // Segments of the last track that were out of sight and reach at the reset:
  // still under the anchor and standing, their rows taken down a slice a step
  // (nearest first), then the segment destroyed as at a reset.
  struct Retiring {
    Ref<GameObject> segment;
    size_t nextRow = 0;
  };
  std::vector<Retiring> retiring_;
  struct PreparedSegment {
    Scene::PrepareJob job;
  };
  std::vector<PreparedSegment> prepared_;
};

}  // namespace swathe
