// TrailRenderer component: point history; the renderer builds the ribbon.
#include "platform/render/TrailRenderer.hpp"

#include <algorithm>

#include "platform/render/RenderWorld.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

namespace {
constexpr size_t kMaxPoints = 256;  // a hard cap keeps a stuck clock from growing the ribbon
}

TrailRenderer::TrailRenderer(const TrailRenderer& other)
    : Component(other),
      emitting(other.emitting),
      time(other.time),
      width(other.width),
      endWidth(other.endWidth),
      color(other.color),
      endColor(other.endColor),
      minVertexDistance(other.minVertexDistance) {}

TrailRenderer::~TrailRenderer() { RenderWorld::Remove(RenderWorld::Get().trails, this); }

void TrailRenderer::Fields(FieldVisitor& v) {
  Component::Fields(v);
  v("emitting", emitting);
  v("time", time, FieldRange{0, 3600});
  v("width", width);
  v("endWidth", endWidth);
  v("color", color);
  v("endColor", endColor);
  v("minVertexDistance", minVertexDistance, FieldRange{0.001, 1000});
}

void TrailRenderer::OnEnable() {
  points_.clear();
  RenderWorld::Add(RenderWorld::Get().trails, this);
}

void TrailRenderer::OnDisable() { RenderWorld::Remove(RenderWorld::Get().trails, this); }

void TrailRenderer::Sample(double now) {
  const double cutoff = now - static_cast<double>(std::max(time, 0.0f));
  size_t drop = 0;
  while (drop < points_.size() && points_[drop].time < cutoff) ++drop;
  if (drop > 0) points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(drop));
  if (!emitting) return;
  const Vec3 p = transform().position();
  if (points_.size() >= 2) {
    // The newest point follows the object; a new point is kept once the head
    // has moved far enough from the one before.
    Point& head = points_.back();
    const Point& prev = points_[points_.size() - 2];
    if (glm::distance(prev.position, head.position) < minVertexDistance) {
      head = {p, now};
      return;
    }
  }
  if (points_.size() >= kMaxPoints) points_.erase(points_.begin());
  points_.push_back({p, now});
}

}  // namespace swathe
