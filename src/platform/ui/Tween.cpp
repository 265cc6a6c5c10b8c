// Tween timing, curves and the values they apply.
#include "platform/ui/Tween.hpp"

#include <algorithm>
#include <cmath>

#include "platform/scene/Time.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {

float EvaluateCurve(TweenCurve curve, const std::vector<Vec2>& keys, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (curve) {
    case TweenCurve::Linear:
      return t;
    case TweenCurve::EaseIn:
      return t * t;
    case TweenCurve::EaseOut:
      return 1 - (1 - t) * (1 - t);
    case TweenCurve::EaseInOut:
      return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case TweenCurve::EaseOutBack: {
      constexpr float c1 = 1.70158f, c3 = c1 + 1;
      const float u = t - 1;
      // Overshoots before settling: t = 0.5 already gives about 1.09, while t = 0 and t = 1 give 0
      // and 1.
      return 1 + c3 * u * u * u + c1 * u * u;
    }
    case TweenCurve::Keyed: {
      if (keys.empty()) return t;
      if (t <= keys.front().x) return keys.front().y;
      // Needs keys in ascending time, as the first key at or after t ends the segment. Keys (0, 0)
      // and (0.5, 1) give 0.5 at t = 0.25.
      for (size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].x) {
          const Vec2 a = keys[i - 1], b = keys[i];
          const float span = b.x - a.x;
          return span > 0 ? a.y + (b.y - a.y) * (t - a.x) / span : b.y;
        }
      }
      return keys.back().y;
    }
  }
  return t;
}

// Leaves the enabled state alone. Applying at once makes a delayed tween show its start value
// while it waits.
void Tween::ResetToBeginning() {
  elapsed_ = 0;
  finished_ = false;
  factor_ = EvaluateCurve(curve, curveKeys, 0);
  Apply(factor_);
}

void Tween::PlayForward() {
  // Only a finished tween rewinds here; one disabled midway keeps elapsed_ and resumes.
  if (finished_) {
    elapsed_ = 0;
    finished_ = false;
  }
  SetEnabled(true);
}

void Tween::Replay() {
  ResetToBeginning();
  PlayForward();
}

void Tween::Advance(float dt) {
  if (finished_) return;
  // A negative, NaN or infinite dt adds nothing, but the current value is still applied.
  if (std::isfinite(dt) && dt > 0) elapsed_ += dt;
  Sample();
}

void Tween::Update() { Advance(ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime()); }

void Tween::Sample() {
  if (elapsed_ < delay) return;  // waiting: the value stays where it is
  // With delay 0.5 and duration 2, an elapsed time of 1.5 gives t = 0.5.
  float t = duration > 0 ? (elapsed_ - delay) / duration : 1.0f;
  bool arrived = false;
  switch (style) {
    case TweenStyle::Once:
      if (t >= 1) {
        t = 1;
        arrived = true;
      }
      break;
    case TweenStyle::Loop:
      // Keeps the fraction of the current round: 2.25 becomes 0.25.
      if (duration > 0) t -= std::floor(t);
      break;
    case TweenStyle::PingPong:
      if (duration > 0) {
        // One cycle is two durations, and its second half is mirrored: 1.25 becomes 0.75.
        t = std::fmod(t, 2.0f);
        if (t > 1) t = 2 - t;
      }
      break;
  }
  factor_ = EvaluateCurve(curve, curveKeys, t);
  Apply(factor_);
  if (arrived) {
    // The finished state is set before the callback runs, so a callback that calls Replay() leaves
    // the tween enabled and rewound.
    finished_ = true;
    SetEnabled(false);
    if (onFinished) {
      auto fn = onFinished;  // the callback may replace itself
      fn();
    }
  }
}

void TweenPosition::Apply(float f) {
  if (gameObject()) transform().SetLocalPosition(from + (to - from) * f);
}

void TweenScale::Apply(float f) {
  if (gameObject()) transform().SetLocalScale(from + (to - from) * f);
}

void TweenColor::Apply(float f) {
  GameObject* go = gameObject();
  if (!go) return;
  const Color c{from.r + (to.r - from.r) * f, from.g + (to.g - from.g) * f,
                from.b + (to.b - from.b) * f, from.a + (to.a - from.a) * f};
  for (const auto& comp : go->components()) {
    if (auto* w = dynamic_cast<Widget*>(comp.get())) w->color = c;
  }
}

void TweenAlpha::Apply(float f) {
  GameObject* go = gameObject();
  if (!go) return;
  // Clamped because EaseOutBack and Keyed curves can leave 0..1.
  const float a = std::clamp(from + (to - from) * f, 0.0f, 1.0f);
  if (includeChildren) {
    for (Widget* w : go->GetComponentsInChildren<Widget>(true)) w->color.a = a;
    return;
  }
  for (const auto& comp : go->components()) {
    if (auto* w = dynamic_cast<Widget*>(comp.get())) w->color.a = a;
  }
}

}  // namespace swathe
