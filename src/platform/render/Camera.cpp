// Camera component: matrices from the object's transform (glm LH conventions).
#include "platform/render/Camera.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/RenderWorld.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

// Keeps the camera in the render world's list while it is enabled, and derives its matrices afresh
// on each call from the transform, the lens fields and the nudges. main picks from that list;
// WorldToViewportPoint chains both matrices.
Camera::~Camera() { RenderWorld::Remove(RenderWorld::Get().cameras, this); }

void Camera::Fields(FieldVisitor& v) {
  Component::Fields(v);
  v("fieldOfView", fieldOfView);
  v("near", near);
  v("far", far);
  v("background", background);
  v("clear", clear);
  v("depth", depth);
}

void Camera::OnEnable() { RenderWorld::Add(RenderWorld::Get().cameras, this); }
void Camera::OnDisable() { RenderWorld::Remove(RenderWorld::Get().cameras, this); }

Mat4 Camera::ViewMatrix() const {
  // Scale on the camera's object must not squash the view: use position and
  // rotation only.
  const Transform& t = transform();
  Quat rotation = t.rotation();
  Vec3 position = t.position() + rotation * viewNudge;
  // Applied after the position is worked out, so the roll turns the picture without swinging
  // viewNudge around the view axis.
  if (rollNudge != 0) rotation = rotation * glm::angleAxis(glm::radians(rollNudge), Vec3(0, 0, 1));
  const Mat4 pose = glm::translate(Mat4(1.0f), position) * glm::mat4_cast(rotation);
  return glm::inverse(pose);
}

Mat4 Camera::ProjectionMatrix(float aspect) const {
  const float fov = glm::radians(glm::clamp(fieldOfView + fieldOfViewNudge, 1.0f, 179.0f));
  const float n = near > 1e-4f ? near : 1e-4f;
  // Keeps far beyond near, as equal planes would make the projection divide by zero.
  const float f = far > n * 1.001f ? far : n * 1.001f;
  return glm::perspectiveLH_NO(fov, aspect > 0 ? aspect : 1.0f, n, f);
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world, float aspect) const {
  const Vec4 viewPos = ViewMatrix() * Vec4(world, 1);
  const Vec4 clip = ProjectionMatrix(aspect) * viewPos;
  const float w = std::abs(clip.w) > 1e-6f ? clip.w : 1e-6f;
  // Maps -1..1 to 0..1, so a point straight ahead gives 0.5, 0.5. Behind the camera w is negative
  // and mirrors x and y, so check z first.
  return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, viewPos.z};
}

Camera* Camera::main() {
  Camera* best = nullptr;
  for (Camera* c : RenderWorld::Get().cameras) {
    if (!c->isActiveAndEnabled()) continue;
    if (!best || c->depth > best->depth) best = c;
  }
  return best;
}

}  // namespace swathe
