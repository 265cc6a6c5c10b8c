// Animator: named states of transform tracks, played by name.
//
//   { "type": "Animator", "defaultState": "Idle", "states": [
//       { "name": "MoveHand", "loop": true, "tracks": [
//           { "path": "ArmL", "property": "rotation",
//             "keys": [[0, 0,0,0], [0.4, -40,0,0], [0.8, 0,0,0]] } ] } ],
//     "transitions": [ { "parameter": "Fast", "value": true, "from": "Idle", "to": "Run" } ] }
//
// A track moves one object below the animator (path as for FindChild; "" or
// "." is the animator's own object) and sets its local position, rotation
// (Euler degrees) or scale; keys are [time, x, y, z], linear in between
// (rotations slerp; a rotation track's keys are read when its state starts
// playing). A state lasts as long as its longest track; a looping
// state wraps, another holds its last pose. Play blends from the current pose
// over crossFade seconds. Boolean parameters drive the transitions: after
// SetBool, the first transition whose parameter has its value and whose
// "from" is the current state (or empty) plays its "to" state.
//
// States may carry events ({"time": 0.9, "message": "Fall"}), heard by the
// components on the animator's object that receive animation events.
//
// The animator advances in LateUpdate with scaled game time, in headless runs
// too, so a figure's pose is the same with or without a window. Disabling the
// component freezes the pose.
//
// A figure whose parts are rigid bodies, or whose events hand it to physics,
// sets "animatePhysics": it then advances at every physics step by the step's
// length instead, so its kinematic parts move and its events fire between the
// same two steps at any frame rate. Such an animator applies a finished state's
// held pose once and then leaves the parts to whatever moves them (a ragdoll
// that took over in the same frame is not pulled back to the pose).
#pragma once

#include <string>
#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/Fields.hpp"
#include "platform/scene/Handle.hpp"

namespace swathe {

enum class AnimProperty { Position, Rotation, Scale };
template <>
struct EnumNames<AnimProperty> {
  static constexpr const char* names[] = {"position", "rotation", "scale"};
};

struct AnimTrack {
  std::string path;
  AnimProperty property = AnimProperty::Position;
  std::vector<Vec4> keys;  // time, x, y, z; in time order
  void Fields(FieldVisitor& v) {
    v("path", path);
    v("property", property);
    v("keys", keys, FieldRange{-1e6, 1e6});
  }
};

// A named moment of a state: when the state's time passes `time` (once per
// pass of a looping state), every component on the animator's object that is
// an AnimationEventReceiver hears `message`.
struct AnimEvent {
  float time = 0;
  std::string message;
  void Fields(FieldVisitor& v) {
    v("time", time);
    v("message", message);
  }
};

struct AnimState {
  std::string name;
  bool loop = true;
  float speed = 1;
  std::vector<AnimTrack> tracks;
  std::vector<AnimEvent> events;
  void Fields(FieldVisitor& v) {
    v("name", name);
    v("loop", loop);
    v("speed", speed, FieldRange{0, 100});
    v("tracks", tracks);
    v("events", events);
  }
};

// Components that act on a figure's animation events derive from this too.
class AnimationEventReceiver {
 public:
  virtual void OnAnimationEvent(const std::string& message) = 0;

 protected:
  ~AnimationEventReceiver() = default;
};

struct AnimTransition {
  std::string parameter;
  bool value = true;
  std::string from;  // empty: from any state
  std::string to;
  void Fields(FieldVisitor& v) {
    v("parameter", parameter);
    v("value", value);
    v("from", from);
    v("to", to);
  }
};

class GameObject;

class Animator : public Component {
 public:
  std::vector<AnimState> states;
  std::vector<AnimTransition> transitions;
  std::string defaultState;
  float speed = 1;
  float crossFade = 0.15f;
  bool animatePhysics = false;  // advance at every physics step, not every frame

  Animator() = default;
  Animator(const Animator& other);

  void Fields(FieldVisitor& v) override;
  // Every state named (the default one, the transitions' ends) must exist, and
  // every track's keys must run forward in time, so a misspelt name fails the load.
  std::string CheckData() const override;
  void OnEnable() override;
  void FixedUpdate() override;
  void LateUpdate() override;

  // Plays a state from its start; an unknown name logs an error and changes nothing.
  void Play(const std::string& stateName);
  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;
  // The playing state's name, or "".
  const std::string& currentState() const;
  float stateTime() const { return time_; }
  bool HasState(const std::string& name) const;

  // Advances by `dt` seconds of game time and applies the pose (LateUpdate
  // calls it with the frame's scaled delta time, FixedUpdate with the step's).
  void Advance(float dt);

 private:
  struct Binding {
    Ref<GameObject> target;
    Vec3 fromPosition, fromScale;
    Quat fromRotation;
    std::vector<Quat> keyRotations;  // a rotation track's keys, as rotations
    std::vector<SlerpArc> keyArcs;   // from each of those keys to the next
  };
  void Apply(float blend);
  void FireEvents(const AnimState& s, float from, float to);
  float StateLength(const AnimState& s) const;

  int current_ = -1;
  float time_ = 0;
  float fade_ = 1;                 // 0..1 progress of the blend from the previous pose
  std::vector<Binding> bindings_;  // one per track of the current state
  std::vector<std::pair<std::string, bool>> bools_;
};

}  // namespace swathe
