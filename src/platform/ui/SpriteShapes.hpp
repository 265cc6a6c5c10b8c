// Helpers for sprites painted in code (see UiAtlas::AddSprite): shapes as
// signed distances in texels (negative inside), coverage with one texel of
// anti-aliasing, and colours with straight alpha.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/base/Math.hpp"

namespace swathe {

// A painted texel: straight (not premultiplied) alpha, each part 0..1.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

namespace shapes {

inline constexpr float kPi = std::numbers::pi_v<float>;

// Coverage of a texel at signed distance d from an edge.
inline float Cover(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

// A box of half extents `half` with corners rounded by r, centred on the origin.
inline float RoundBox(Vec2 p, Vec2 half, float r) {
  Vec2 q = glm::abs(p) - half + Vec2(r);
  return glm::length(glm::max(q, Vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

// A segment from a to b, r thick on either side, with round ends.
inline float Segment(Vec2 p, Vec2 a, Vec2 b, float r) {
  Vec2 pa = p - a, ba = b - a;
  float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
  return glm::length(pa - ba * h) - r;
}

// A closed polygon.
inline float Polygon(Vec2 p, const std::vector<Vec2>& v) {
  float d = glm::dot(p - v[0], p - v[0]);
  float s = 1;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    Vec2 e = v[j] - v[i], w = p - v[i];
    Vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
    d = std::min(d, glm::dot(b, b));
    bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// The corners of a star of `points` points around c, the first one `turn`
// radians clockwise from straight up.
inline std::vector<Vec2> Star(Vec2 c, int points, float outer, float inner, float turn) {
  std::vector<Vec2> v;
  for (int i = 0; i < points * 2; ++i) {
    float a = turn + kPi * static_cast<float>(i) / static_cast<float>(points);
    float r = (i % 2 == 0) ? outer : inner;
    v.push_back(c + Vec2(std::sin(a), -std::cos(a)) * r);
  }
  return v;
}

// White with coverage a: for sprites the widget colour tints.
inline Rgba White(float a) { return {1, 1, 1, a}; }

// `top` laid over `under`.
inline Rgba Over(Rgba top, Rgba under) {
  float a = top.a + under.a * (1 - top.a);
  if (a <= 0) return {};
  auto mix = [&](float t, float u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

// A colour from hue (turns, wraps), saturation and value, each 0..1.
inline Rgba Hsv(float h, float s, float v, float a = 1) {
  h = h - std::floor(h);
  float r = std::clamp(std::fabs(h * 6 - 3) - 1, 0.0f, 1.0f);
  float g = std::clamp(2 - std::fabs(h * 6 - 2), 0.0f, 1.0f);
  float b = std::clamp(2 - std::fabs(h * 6 - 4), 0.0f, 1.0f);
  auto f = [&](float c) { return v * (1 - s + s * c); };
  return {f(r), f(g), f(b), a};
}

}  // namespace shapes
}  // namespace swathe
