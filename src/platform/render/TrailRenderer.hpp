// TrailRenderer: a ribbon left behind a moving object, facing the camera,
// narrowing and fading out over `time` seconds of game time. Points are
// sampled by the renderer as it draws, so without a renderer a trail costs
// nothing. A trail that is switched off and on again starts fresh.
#pragma once

#include <vector>

#include "platform/scene/Component.hpp"

namespace swathe {

class TrailRenderer : public Component {
 public:
  bool emitting = true;
  float time = 0.6f;   // seconds a point lives
  float width = 0.6f;  // at the head; narrows to endWidth
  float endWidth = 0.0f;
  Color color{1, 1, 1, 0.8f};
  Color endColor{1, 1, 1, 0};
  float minVertexDistance = 0.2f;

  TrailRenderer() = default;
  TrailRenderer(const TrailRenderer& other);
  ~TrailRenderer() override;

  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

  void Clear() { points_.clear(); }
  size_t pointCount() const { return points_.size(); }

  // Renderer side: adds the current position (when it moved far enough) and
  // drops expired points. `now` is game time in seconds.
  struct Point {
    Vec3 position;
    double time;
  };
  void Sample(double now);
  const std::vector<Point>& points() const { return points_; }

 private:
  std::vector<Point> points_;  // oldest first
};

}  // namespace swathe
