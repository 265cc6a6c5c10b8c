// Camera: views the scene from its object's pose, looking down its +z with +y
// up (left-handed: +x is on the right of the screen). The renderer uses the
// enabled camera with the highest depth; the first enabled wins a tie.
//
// Fields: "fieldOfView" (vertical, degrees), "near", "far", "background"
// (the clear colour when "clear" is "Color"), "clear" ("Sky": the gradient of
// the render settings; "Color"), "depth".
#pragma once

#include "platform/scene/Component.hpp"
#include "platform/scene/Fields.hpp"

namespace swathe {

enum class CameraClear { Sky, Color };
template <>
struct EnumNames<CameraClear> {
  static constexpr const char* names[] = {"Sky", "Color"};
};

class Camera : public Component {
 public:
  float fieldOfView = 60;
  float near = 0.3f;
  float far = 1000;
  Color background{0.5f, 0.7f, 0.95f, 1};
  CameraClear clear = CameraClear::Sky;
  int depth = 0;
  // A nudge of the view on top of the pose and the field of view, for what is
  // only seen (speed cues): the transform and fieldOfView keep what the game
  // set, so whatever follows or reads the camera is not thrown off. Set in
  // code only: a local offset in units, a roll about the view axis and a
  // wider field of view, both in degrees.
  Vec3 viewNudge{0, 0, 0};
  float rollNudge = 0;
  float fieldOfViewNudge = 0;

  Camera() = default;
  Camera(const Camera& other) = default;
  ~Camera() override;

  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

  Mat4 ViewMatrix() const;
  Mat4 ProjectionMatrix(float aspect) const;
  // World point to viewport coordinates: x, y in 0..1 from the bottom left,
  // z = distance in front of the camera (negative: behind it).
  Vec3 WorldToViewportPoint(const Vec3& world, float aspect) const;

  // The camera the renderer draws with, or null.
  static Camera* main();
};

}  // namespace swathe
