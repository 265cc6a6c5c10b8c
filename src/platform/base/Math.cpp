#include "platform/base/Math.hpp"

#include <algorithm>
#include <cmath>

namespace swathe {

Quat EulerDegrees(float x, float y, float z) {
  const Quat qx = glm::angleAxis(glm::radians(x), kVecRight);
  const Quat qy = glm::angleAxis(glm::radians(y), kVecUp);
  const Quat qz = glm::angleAxis(glm::radians(z), kVecForward);
  return glm::normalize(qy * qx * qz);
}

namespace {
float Wrap360(float deg) {
  float d = std::fmod(deg, 360.0f);
  if (d < 0) d += 360.0f;
  if (d >= 360.0f) d -= 360.0f;
  return d;
}
}  // namespace

Vec3 ToEulerDegrees(const Quat& qIn) {
  // R = Ry * Rx * Rz. With m = rotation matrix (column-major, m[col][row]):
  // m[2][1] = -sin(x); m[2][0] = cos(x) sin(y); m[2][2] = cos(x) cos(y);
  // m[0][1] = cos(x) sin(z); m[1][1] = cos(x) cos(z).
  const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
  const float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold all yaw into y.
    z = 0;
    y = std::atan2(-m[0][2], m[0][0]);
  }
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

namespace {
// glm::slerp(x, y, 1), term for term, without the two sines it can do
// without: sin(0 * angle) is 0 * angle itself, and sin(1 * angle) is the
// sin(angle) it is divided by.
Quat SlerpToEnd(const Quat& x, const Quat& y) {
  Quat z = y;
  float cosTheta = glm::dot(x, y);
  if (cosTheta < 0.0f) {
    z = -y;
    cosTheta = -cosTheta;
  }
  if (cosTheta > 1.0f - glm::epsilon<float>()) return glm::slerp(x, y, 1.0f);
  const float angle = std::acos(cosTheta);
  if (!(angle == angle)) return glm::slerp(x, y, 1.0f);
  const float none = 0.0f * angle;  // (1 - a) * angle, and its sine
  const float s = std::sin(angle);
  return (none * x + s * z) / s;
}
}  // namespace

Quat SlerpClamped(const Quat& a, const Quat& b, float t) {
  const float u = Clamp01(t);
  // Every blend that has run its course ends here: the same rotation, cheaper.
  if (u == 1.0f) return glm::normalize(SlerpToEnd(a, b));
  return glm::normalize(glm::slerp(a, b, u));
}

// The same steps as glm::slerp, with the factor's own part left for later.
SlerpArc MakeSlerpArc(const Quat& a, const Quat& b) {
  SlerpArc arc;
  arc.from = a;
  arc.to = b;
  arc.far = b;
  float cosTheta = glm::dot(a, b);
  if (cosTheta < 0.0f) {
    arc.far = -b;
    cosTheta = -cosTheta;
  }
  arc.straight = cosTheta > 1.0f - glm::epsilon<float>();
  if (!arc.straight) {
    arc.angle = std::acos(cosTheta);
    arc.sinAngle = std::sin(arc.angle);
  }
  return arc;
}

Quat SlerpClamped(const SlerpArc& arc, float t) {
  const float u = Clamp01(t);
  if (u == 1.0f || arc.straight) return SlerpClamped(arc.from, arc.to, u);
  return glm::normalize(
      (std::sin((1.0f - u) * arc.angle) * arc.from + std::sin(u * arc.angle) * arc.far) /
      arc.sinAngle);
}

Vec3 LerpClamped(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * Clamp01(t); }

float AngleDegrees(const Quat& a, const Quat& b) {
  const float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
  return glm::degrees(2.0f * std::acos(d));
}

}  // namespace swathe
