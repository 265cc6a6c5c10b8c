// Animator component: state playback, cross-fades and bool transitions.
#include "platform/render/Animator.hpp"

#include <algorithm>
#include <cmath>

#include "platform/base/Log.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Time.hpp"

namespace swathe {
namespace {

// Times outside the keys clamp to the first or last key, and no keys at all give a zero vector.
// Two keys sharing a time make a jump: exactly at that time the earlier one is returned, just
// after it the later one starts the next segment.
Vec3 SampleVec(const std::vector<Vec4>& keys, float t) {
  if (keys.empty()) return Vec3(0);
  if (t <= keys.front().x) return Vec3(keys.front().y, keys.front().z, keys.front().w);
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].x) {
      const Vec4& a = keys[i - 1];
      const Vec4& b = keys[i];
      const float span = b.x - a.x;
      // For keys at 0 and 0.4, t = 0.1 gives u = 0.25. A span too short to divide by goes straight
      // to the later key.
      const float u = span > 1e-6f ? (t - a.x) / span : 1.0f;
      return glm::mix(Vec3(a.y, a.z, a.w), Vec3(b.y, b.z, b.w), u);
    }
  }
  return Vec3(keys.back().y, keys.back().z, keys.back().w);
}

// The key's x is its time, so the angles sit in y, z and w.
Quat KeyRotation(const Vec4& k) { return EulerDegrees(k.y, k.z, k.w); }

// `rots` holds each key's rotation (KeyRotation) and `arcs` the slerp from
// each to the next, made when the state starts.
Quat SampleRot(const std::vector<Vec4>& keys, const std::vector<Quat>& rots,
               const std::vector<SlerpArc>& arcs, float t) {
  if (keys.empty()) return Quat(1, 0, 0, 0);
  if (t <= keys.front().x) return rots.front();
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].x) {
      const float span = keys[i].x - keys[i - 1].x;
      const float u = span > 1e-6f ? (t - keys[i - 1].x) / span : 1.0f;
      // There is one arc fewer than keys: arcs[i - 1] runs from key i - 1 to key i. Both vectors
      // are built in Play, so the number of keys must not change while the state plays.
      return SlerpClamped(arcs[i - 1], u);
    }
  }
  return rots.back();
}

}  // namespace

// Playback state, bindings and bools are left at their defaults. The copy therefore starts its own
// default state when enabled and never holds bindings to the original's targets.
Animator::Animator(const Animator& o)
    : Component(o),
      states(o.states),
      transitions(o.transitions),
      defaultState(o.defaultState),
      speed(o.speed),
      crossFade(o.crossFade),
      animatePhysics(o.animatePhysics) {}

void Animator::Fields(FieldVisitor& v) {
  Component::Fields(v);
  v("states", states);
  v("transitions", transitions);
  v("defaultState", defaultState);
  v("speed", speed, FieldRange{0, 100});
  v("crossFade", crossFade, FieldRange{0, 60});
  v("animatePhysics", animatePhysics);
}

std::string Animator::CheckData() const {
  auto known = [this](const std::string& name) { return HasState(name); };
  if (!defaultState.empty() && !known(defaultState))
    return "the default state \"" + defaultState + "\" is not one of the states";
  for (size_t i = 0; i < transitions.size(); ++i) {
    const AnimTransition& t = transitions[i];
    if (!t.from.empty() && !known(t.from))
      return "transition " + std::to_string(i) + ": no state \"" + t.from + "\" to go from";
    // Unlike `from`, an empty `to` has no special meaning and must match a state like any other
    // name.
    if (!known(t.to))
      return "transition " + std::to_string(i) + ": no state \"" + t.to + "\" to go to";
  }
  for (const AnimState& s : states) {
    for (const AnimTrack& track : s.tracks) {
      for (size_t k = 0; k < track.keys.size(); ++k) {
        const float time = track.keys[k].x;
        // Equal times pass. Ascending order is what lets StateLength read only the last key and
        // the samplers stop at the first key not before t.
        if (time < 0 || (k > 0 && time < track.keys[k - 1].x))
          return "state \"" + s.name +
                 "\": the keys of a track must start at 0 or later and "
                 "run forward in time";
      }
    }
  }
  return {};
}

void Animator::OnEnable() {
  // Only an animator that has not played anything starts here; enabling it again resumes the
  // current state at its old time.
  if (current_ < 0 && !defaultState.empty()) Play(defaultState);
}

void Animator::FixedUpdate() {
  if (animatePhysics) Advance(Time::deltaTime());
}

void Animator::LateUpdate() {
  if (!animatePhysics) Advance(Time::deltaTime());
}

bool Animator::HasState(const std::string& name) const {
  return std::any_of(states.begin(), states.end(),
                     [&](const AnimState& s) { return s.name == name; });
}

const std::string& Animator::currentState() const {
  // Gives the returned reference something that outlives the call when no state is playing.
  static const std::string none;
  return current_ >= 0 ? states[static_cast<size_t>(current_)].name : none;
}

float Animator::StateLength(const AnimState& s) const {
  float len = 0;
  for (const AnimTrack& t : s.tracks)
    if (!t.keys.empty()) len = std::max(len, t.keys.back().x);
  return len;
}

void Animator::Play(const std::string& stateName) {
  int index = -1;
  // There is no early exit, so among states with the same name the last one is played.
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == stateName) index = static_cast<int>(i);
  if (index < 0) {
    Log::Error("Animator on \"" + gameObject()->name() + "\": no state \"" + stateName + "\"");
    return;
  }
  // Must be read before current_ is overwritten: the first state ever played has nothing to blend
  // from and shows at full weight.
  const bool blend = current_ >= 0 && crossFade > 0;
  current_ = index;
  time_ = 0;
  fade_ = blend ? 0.0f : 1.0f;
  const AnimState& s = states[static_cast<size_t>(index)];
  bindings_.clear();
  for (const AnimTrack& track : s.tracks) {
    Binding b;
    GameObject* target = (track.path.empty() || track.path == ".")
                             ? gameObject()
                             : gameObject()->FindChild(track.path);
    // A binding is added even when the target is not found, because Apply pairs tracks and
    // bindings by index.
    b.target = Ref<GameObject>(target);
    // The keys' rotations, so a frame only blends between them.
    if (track.property == AnimProperty::Rotation) {
      b.keyRotations.reserve(track.keys.size());
      for (const Vec4& k : track.keys) b.keyRotations.push_back(KeyRotation(k));
      for (size_t k = 1; k < b.keyRotations.size(); ++k)
        b.keyArcs.push_back(MakeSlerpArc(b.keyRotations[k - 1], b.keyRotations[k]));
    }
    // The starting pose is whatever the target shows now, so a Play in the middle of a fade
    // continues from the half-blended pose without a jump.
    if (target) {
      const Transform& t = target->transform();
      b.fromPosition = t.localPosition();
      b.fromRotation = t.localRotation();
      b.fromScale = t.localScale();
    }
    bindings_.push_back(b);
  }
  // The first pose shows at once rather than a frame late.
  Apply(fade_);
}

void Animator::SetBool(const std::string& name, bool value) {
  auto it =
      std::find_if(bools_.begin(), bools_.end(), [&](const auto& p) { return p.first == name; });
  if (it == bools_.end()) {
    bools_.emplace_back(name, value);
  } else {
    it->second = value;
  }
  const std::string& now = currentState();
  // Transitions are tested on every call, even if the value did not change. The first match ends
  // the search, including one whose target is already playing, which is not restarted.
  for (const AnimTransition& tr : transitions) {
    if (tr.parameter != name || tr.value != value) continue;
    if (!tr.from.empty() && tr.from != now) continue;
    if (tr.to != now) Play(tr.to);
    return;
  }
}

bool Animator::GetBool(const std::string& name) const {
  for (const auto& [n, v] : bools_)
    if (n == name) return v;
  return false;
}

void Animator::Advance(float dt) {
  if (current_ < 0) return;
  const AnimState& s = states[static_cast<size_t>(current_)];
  const float before = time_;
  // The held pose of a finished state was applied when it was reached.
  const bool held = animatePhysics && !s.loop && fade_ >= 1 && before >= StateLength(s);
  // Time is never wrapped or clamped here. Apply maps it into the state's length, while FireEvents
  // needs the running total to tell one pass of a loop from the next.
  time_ += dt * speed * s.speed;
  // The fade runs on dt alone, unaffected by either speed: with crossFade 0.15, a step of 0.05
  // adds a third.
  if (fade_ < 1) fade_ = crossFade > 0 ? std::min(1.0f, fade_ + dt / crossFade) : 1.0f;
  if (!held) Apply(fade_);
  // Events go last, so receivers see the new pose and may call Play, which replaces the time and
  // bindings used above.
  if (!s.events.empty()) FireEvents(s, before, time_);
}

void Animator::FireEvents(const AnimState& s, float from, float to) {
  // A paused or zero-speed step covers no time and fires nothing.
  if (!(to > from)) return;
  const float len = StateLength(s);
  // The messages first: a receiver may play another state or switch this one off.
  std::vector<std::string> heard;
  for (const AnimEvent& e : s.events) {
    bool passed = false;
    if (s.loop && len > 0) {
      // Compares how many times each end of the step has passed the event. With length 0.8 and an
      // event at 0.3, going from 1.0 to 1.2 gives floor(1.125) = 1 against floor(0.875) = 0, so it
      // fires. A step spanning several passes still fires it once.
      passed = std::floor((to - e.time) / len) > std::floor((from - e.time) / len);
    } else {
      // The start is excluded and the end included, so neighbouring steps never both fire an
      // event. Since time runs on past the last key, an event placed after it is still reached.
      passed = from < e.time && e.time <= to;
    }
    if (passed) heard.push_back(e.message);
  }
  for (const std::string& message : heard) {
    // Collected afresh for each message and held as Refs, since one receiver may destroy or
    // disable another; each is checked again just before its call.
    std::vector<Ref<Component>> receivers;
    for (const auto& c : gameObject()->components())
      if (dynamic_cast<AnimationEventReceiver*>(c.get())) receivers.emplace_back(c.get());
    for (const Ref<Component>& r : receivers)
      if (Component* c = r.Get(); c && c->isActiveAndEnabled())
        dynamic_cast<AnimationEventReceiver*>(c)->OnAnimationEvent(message);
  }
}

void Animator::Apply(float blend) {
  if (current_ < 0) return;
  const AnimState& s = states[static_cast<size_t>(current_)];
  const float len = StateLength(s);
  float t = time_;
  // At time 1.0 with length 0.8, a looping state samples 0.2 and a non-looping one 0.8.
  if (len > 0) t = s.loop ? std::fmod(std::max(time_, 0.0f), len) : std::min(time_, len);
  for (size_t i = 0; i < s.tracks.size() && i < bindings_.size(); ++i) {
    GameObject* target = bindings_[i].target.Get();
    // Tracks whose object was not found or no longer exists are skipped; the others still play.
    if (!target) continue;
    const AnimTrack& track = s.tracks[i];
    Transform& tr = target->transform();
    switch (track.property) {
      case AnimProperty::Position:
        // Blends from the pose stored by Play, not from the current transform, so repeated calls
        // during a fade do not compound. At blend 1 the stored pose no longer counts.
        tr.SetLocalPosition(glm::mix(bindings_[i].fromPosition, SampleVec(track.keys, t), blend));
        break;
      case AnimProperty::Rotation:
        tr.SetLocalRotation(SlerpClamped(
            bindings_[i].fromRotation,
            SampleRot(track.keys, bindings_[i].keyRotations, bindings_[i].keyArcs, t), blend));
        break;
      case AnimProperty::Scale:
        tr.SetLocalScale(glm::mix(bindings_[i].fromScale, SampleVec(track.keys, t), blend));
        break;
    }
  }
}

}  // namespace swathe
