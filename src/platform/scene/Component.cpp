/*
 * Connects a component to its object and, through that, to the scene and its routine scheduler.
 * Switching a component on or off tells the scene when the object is active, running a still
 * outstanding Awake first. Routines and named timers are handed to the scheduler with this
 * component as their owner. transform(), scene() and tag() need an owning object, while the
 * routine and timer calls check for one.
 */
#include "platform/scene/Component.hpp"

#include <cxxabi.h>

#include <cstdlib>

#include "platform/base/Log.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/RoutineScheduler.hpp"
#include "platform/scene/Scene.hpp"

namespace swathe {

Component::Component(const Component& other)
    : Entity(other), hookMask_(other.hookMask_), enabled_(other.enabled_) {}

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }
Scene& Component::scene() const { return object_->scene(); }
const std::string& Component::tag() const { return object_->tag(); }
bool Component::CompareTag(std::string_view t) const { return object_ && object_->CompareTag(t); }

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // On an inactive object only the flag changes; no hook runs and the scene is not told.
  if (!object_ || destroyed_ || !object_->activeInHierarchy()) return;
  if (on) {
    if (!awoken_) {
      // Set before the call, so that an Awake that toggles the component does not run a second
      // time.
      awoken_ = true;
      Awake();
    }
    // Awake may have switched the component off again or already made it live, so both are checked
    // afresh.
    if (enabled_ && !liveHooks_) object_->scene().ComponentWentLive(this);
  } else {
    object_->scene().ComponentWentDead(this);
  }
}

bool Component::isActiveAndEnabled() const { return liveHooks_; }

// Returns 0 when nothing was started. Unlike the timers below, a routine is refused while the
// object is inactive.
RoutineId Component::StartRoutine(Routine routine) {
  if (!object_ || !object_->activeInHierarchy() || destroyed_) {
    Log::Error("Cannot start a routine on " + (object_ ? object_->name() : std::string("?")) +
               ": the object is inactive");
    return 0;
  }
  return object_->scene().routines().Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineId id) {
  if (object_) object_->scene().routines().Stop(id);
}

void Component::StopAllRoutines() {
  if (object_) object_->scene().routines().StopAll(this);
}

namespace {
// Both parameters are taken by value: they live in the coroutine's frame and so outlast the call
// that started it.
Routine DelayRoutine(float dtime, std::function<void()> callback) {
  co_await WaitForSeconds(dtime);
  if (callback) callback();
}
}  // namespace

void Component::DelayActoin(float dtime, std::function<void()> callback) {
  StartRoutine(DelayRoutine(dtime, std::move(callback)));
}

void Component::InvokeRepeating(const std::string& name, float firstDelay, float period,
                                std::function<void()> fn) {
  if (!object_ || destroyed_) return;
  object_->scene().routines().AddTimer(this, name, firstDelay, period, std::move(fn));
}

void Component::Invoke(const std::string& name, float delay, std::function<void()> fn) {
  InvokeRepeating(name, delay, 0, std::move(fn));
}

void Component::CancelInvoke(const std::string& name) {
  if (object_) object_->scene().routines().CancelTimer(this, name);
}

void Component::CancelInvoke() {
  if (object_) object_->scene().routines().CancelTimers(this);
}

bool Component::IsInvoking(const std::string& name) const {
  return object_ && object_->scene().routines().HasTimer(this, name);
}

std::string TypeNameOf(const std::type_info& type) {
  int status = 0;
  char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  // Falls back to the raw type name if demangling fails. The demangled text is malloc'd, hence the
  // free, which accepts null.
  std::string out = (status == 0 && d) ? d : type.name();
  std::free(d);
  const std::string prefix = "swathe::";
  // Matches at the front only: "swathe::TrailRenderer" becomes "TrailRenderer", while a prefix
  // inside template arguments stays.
  if (out.rfind(prefix, 0) == 0) out = out.substr(prefix.size());
  return out;
}

}  // namespace swathe
