// Math types of the engine (glm) and the world conventions:
// x to the right, y up, z forward; a positive turn about +y takes +z toward +x.
// Euler angles are degrees about x, y and z, applied z first, then x, then y.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace swathe {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
};

inline constexpr Vec3 kVecUp{0, 1, 0};
inline constexpr Vec3 kVecRight{1, 0, 0};
inline constexpr Vec3 kVecForward{0, 0, 1};

// Rotation from Euler degrees, composed z, then x, then y.
Quat EulerDegrees(float x, float y, float z);
inline Quat EulerDegrees(const Vec3& e) { return EulerDegrees(e.x, e.y, e.z); }
// Euler degrees (each in [0, 360)) of a rotation, the inverse of EulerDegrees.
Vec3 ToEulerDegrees(const Quat& q);
// Spherical interpolation with the factor clamped to [0, 1].
Quat SlerpClamped(const Quat& a, const Quat& b, float t);
// The parts of a slerp from `a` to `b` that do not depend on the factor
// (the far end taken the short way, the angle and its sine), for blending
// between the same two rotations many times.
struct SlerpArc {
  Quat from{1, 0, 0, 0}, to{1, 0, 0, 0};
  Quat far{1, 0, 0, 0};  // `to`, or -`to` for the short way round
  float angle = 0, sinAngle = 0;
  bool straight = false;  // so close that the slerp blends straight
};
SlerpArc MakeSlerpArc(const Quat& a, const Quat& b);
// SlerpClamped(arc.from, arc.to, t), to the bit.
Quat SlerpClamped(const SlerpArc& arc, float t);
Vec3 LerpClamped(const Vec3& a, const Vec3& b, float t);
float Clamp01(float v);
// Angle between two rotations in degrees.
float AngleDegrees(const Quat& a, const Quat& b);

}  // namespace swathe
