// Tweens: components that move a value of their own object from `from` to
// `to` over `duration` seconds after `delay`, through a curve, once, looping
// or ping-ponging. Only an enabled tween advances (Component::SetEnabled);
// one that plays once disables itself when it arrives and then calls
// onFinished. ResetToBeginning() rewinds and applies the start value at once,
// which is how panels replay their entry animations.
//
// Time is scaled game time unless ignoreTimeScale is set (menus that must
// animate during slow motion).
#pragma once

#include <functional>
#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

enum class TweenCurve { Linear, EaseIn, EaseOut, EaseInOut, EaseOutBack, Keyed };
template <>
struct EnumNames<TweenCurve> {
  static constexpr const char* names[] = {"Linear",    "EaseIn",      "EaseOut",
                                          "EaseInOut", "EaseOutBack", "Keyed"};
};

enum class TweenStyle { Once, Loop, PingPong };
template <>
struct EnumNames<TweenStyle> {
  static constexpr const char* names[] = {"Once", "Loop", "PingPong"};
};

// Curve value at t in 0..1. Keys are (time, value) pairs, joined linearly.
float EvaluateCurve(TweenCurve curve, const std::vector<Vec2>& keys, float t);

enum class TweenKind { Position, Scale, Color, Alpha };

class Tween : public Component {
 public:
  float duration = 1;  // seconds; 0 jumps to the end
  float delay = 0;     // seconds before the first sample, at every replay
  TweenCurve curve = TweenCurve::Linear;
  std::vector<Vec2> curveKeys;  // for Keyed
  TweenStyle style = TweenStyle::Once;
  bool ignoreTimeScale = false;

  std::function<void()> onFinished;  // a Once tween arriving; set in code

  void Fields(FieldVisitor& v) override {
    v("duration", duration);
    v("delay", delay);
    v("curve", curve);
    v("curveKeys", curveKeys);
    v("style", style);
    v("ignoreTimeScale", ignoreTimeScale);
  }

  virtual TweenKind kind() const = 0;
  // Rewinds to the start and applies the start value now.
  void ResetToBeginning();
  // Enables the tween and plays on from where it is (from the start once finished).
  void PlayForward();
  // Plays it again from the start: ResetToBeginning + PlayForward.
  void Replay();
  // The eased progress applied last, 0..1 (beyond for overshooting curves).
  float factor() const { return factor_; }
  float elapsed() const { return elapsed_; }
  bool finished() const { return finished_; }

  // Advances by `dt` seconds (Update does this with the frame's time).
  void Advance(float dt);
  void Update() override;
  // Menu tweens that ignore the time scale also play while the game is held.
  bool RunsWhileHeld() const override { return ignoreTimeScale; }

 protected:
  // Applies the value at eased progress `f` to the object.
  virtual void Apply(float f) = 0;

 private:
  void Sample();
  float elapsed_ = 0;  // seconds since the (re)start, delay included
  float factor_ = 0;
  bool finished_ = false;
};

class TweenPosition : public Tween {
 public:
  Vec3 from{0, 0, 0};
  Vec3 to{0, 0, 0};
  void Fields(FieldVisitor& v) override {
    Tween::Fields(v);
    v("from", from);
    v("to", to);
  }
  TweenKind kind() const override { return TweenKind::Position; }

 protected:
  void Apply(float f) override;
};

class TweenScale : public Tween {
 public:
  Vec3 from{1, 1, 1};
  Vec3 to{1, 1, 1};
  void Fields(FieldVisitor& v) override {
    Tween::Fields(v);
    v("from", from);
    v("to", to);
  }
  TweenKind kind() const override { return TweenKind::Scale; }

 protected:
  void Apply(float f) override;
};

// Colour of the widgets on the tween's object.
class TweenColor : public Tween {
 public:
  Color from{1, 1, 1, 1};
  Color to{1, 1, 1, 1};
  void Fields(FieldVisitor& v) override {
    Tween::Fields(v);
    v("from", from);
    v("to", to);
  }
  TweenKind kind() const override { return TweenKind::Color; }

 protected:
  void Apply(float f) override;
};

// Alpha of the widgets on the tween's object, and below it with includeChildren.
class TweenAlpha : public Tween {
 public:
  float from = 1;
  float to = 1;
  bool includeChildren = false;
  void Fields(FieldVisitor& v) override {
    Tween::Fields(v);
    v("from", from);
    v("to", to);
    v("includeChildren", includeChildren);
  }
  TweenKind kind() const override { return TweenKind::Alpha; }

 protected:
  void Apply(float f) override;
};

}  // namespace swathe
