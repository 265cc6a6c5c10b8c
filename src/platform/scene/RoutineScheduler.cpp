/*
 * Runs coroutines and named timers against the scene clock. Start runs a routine at once up to its
 * first wait; Arm turns that wait into a deadline and an earliest frame, and the two Run methods
 * scan the list and resume what is ready. Stopped routines and cancelled timers only leave dead
 * entries, because game code may stop things while a scan is under way. Compact removes them after
 * the scans of RunFramePhase, so an index stays valid throughout a scan.
 */
#include "platform/scene/RoutineScheduler.hpp"

#include <algorithm>

#include "platform/base/Log.hpp"
#include "platform/scene/Component.hpp"
#include "platform/time/Clock.hpp"

namespace swathe {

namespace {
// Game code passes float seconds; allow for their rounding.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

// Rethrows to recover the exception's type for the log. Nothing escapes, so to ResumeAt a routine
// that threw looks like one that ended.
void Routine::promise_type::unhandled_exception() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Error(std::string("routine ended by an exception: ") + e.what());
  } catch (...) {
    Log::Error("routine ended by an unknown exception");
  }
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = o.handle_;
    o.handle_ = nullptr;
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

// Touches only the handles, never the owners, so it may run after the components are gone.
RoutineScheduler::~RoutineScheduler() {
  for (Running& r : routines_) {
    if (r.handle) r.handle.destroy();
  }
}

// With frame 100 and time 10.0, a wait of 0.5 game seconds gives deadline 10.5 and readyFrame 101.
// Even a wait of zero seconds therefore resumes no earlier than the next frame.
void RoutineScheduler::Arm(Running& r) {
  const WaitState& w = r.handle.promise().wait;
  r.kind = w.kind;
  // Never resume in the phase that suspended it; end-of-frame waits resume this frame.
  r.readyFrame = clock_.frameCount + (w.kind == WaitKind::EndOfFrame ? 0 : 1);
  switch (w.kind) {
    case WaitKind::GameSeconds:
      r.deadline = clock_.time + w.seconds;
      break;
    case WaitKind::RealSeconds:
      r.deadline = clock_.realTime + w.seconds;
      break;
    default:
      r.deadline = 0;
      break;
  }
}

void RoutineScheduler::ResumeAt(size_t index) {
  Routine::Handle h = routines_[index].handle;
  h.promise().wait = WaitState{};
  // A routine may stop itself (or deactivate its own object) while it runs:
  // its frame is then destroyed only after it has suspended again.
  const Routine::Handle prev = current_;
  // Starting a routine from inside another nests this call, so each level saves the outer
  // routine's state and puts it back.
  const bool prevKilled = currentKilled_;
  current_ = h;
  currentKilled_ = false;
  h.resume();
  const bool killed = currentKilled_;
  current_ = prev;
  currentKilled_ = prevKilled;
  // Kill has already emptied the slot and settled the counts; only the frame is left to destroy.
  if (killed) {
    h.destroy();
    return;
  }
  Running& r = routines_[index];  // the vector may have grown meanwhile
  if (h.done()) {
    Kill(r);
  } else {
    Arm(r);
  }
}

void RoutineScheduler::Kill(Running& r) {
  if (!r.handle) return;
  Routine::Handle h = r.handle;
  Component* owner = r.owner;
  // The slot is emptied before the frame is destroyed, so a second Kill on it does nothing.
  r.handle = nullptr;
  r.owner = nullptr;
  ++holes_;
  if (owner && owner->routineCount_ > 0) --owner->routineCount_;
  if (h == current_) {
    currentKilled_ = true;
  } else {
    h.destroy();
  }
}

RoutineId RoutineScheduler::Start(Component* owner, Routine routine) {
  Routine::Handle h = routine.Release();
  // An empty routine gives 0, which is never a real id because ids start at 1.
  if (!h) return 0;
  const RoutineId id = nextId_++;
  routines_.push_back(Running{h, owner, id, WaitKind::None, 0, 0});
  ++owner->routineCount_;
  // Runs synchronously up to its first wait. The vector may grow while it runs
  // (it can start routines itself), so find it again by index afterwards.
  ResumeAt(routines_.size() - 1);
  return id;
}

void RoutineScheduler::Stop(RoutineId id) {
  for (Running& r : routines_) {
    // Dead slots keep their id until Compact, hence the handle test.
    if (r.handle && r.id == id) {
      Kill(r);
      return;
    }
  }
}

void RoutineScheduler::StopAll(Component* owner) {
  if (owner->routineCount_ == 0) return;
  for (Running& r : routines_) {
    if (r.handle && r.owner == owner) Kill(r);
  }
}

// A period of zero or less makes a one-shot timer. Equal names are allowed, and CancelTimer then
// cancels them all.
void RoutineScheduler::AddTimer(Component* owner, const std::string& name, double firstDelay,
                                double period, std::function<void()> fn) {
  timers_.push_back(
      Timer{owner, name, clock_.time + std::max(0.0, firstDelay), period, std::move(fn), true});
  ++owner->invokeCount_;
}

void RoutineScheduler::CancelTimer(Component* owner, const std::string& name) {
  for (Timer& t : timers_) {
    if (t.live && t.owner == owner && t.name == name) {
      t.live = false;
      --owner->invokeCount_;
    }
  }
}

void RoutineScheduler::CancelTimers(Component* owner) {
  if (owner->invokeCount_ == 0) return;
  for (Timer& t : timers_) {
    if (t.live && t.owner == owner) {
      t.live = false;
      --owner->invokeCount_;
    }
  }
}

bool RoutineScheduler::HasTimer(const Component* owner, const std::string& name) const {
  for (const Timer& t : timers_)
    if (t.live && t.owner == owner && t.name == name) return true;
  return false;
}

void RoutineScheduler::RunFramePhase() {
  const size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    Running& r = routines_[i];
    if (!r.handle || r.readyFrame > clock_.frameCount) continue;
    bool ready = false;
    switch (r.kind) {
      case WaitKind::GameSeconds:
        // Starting at 1.0, a wait of 0.1f gives a deadline slightly above 1.1; the epsilon lets it
        // pass at 1.1 instead of a frame late.
        ready = clock_.time + kTimeEpsilon >= r.deadline;
        break;
      case WaitKind::RealSeconds:
        ready = clock_.realTime + kTimeEpsilon >= r.deadline;
        break;
      case WaitKind::NextFrame:
      case WaitKind::None:
        ready = true;
        break;
      case WaitKind::EndOfFrame:
        ready = false;
        break;
    }
    if (ready) ResumeAt(i);
  }

  // Timers: fire in order of insertion; one firing per frame at most.
  const size_t tn = timers_.size();
  for (size_t i = 0; i < tn; ++i) {
    if (!timers_[i].live || clock_.time + kTimeEpsilon < timers_[i].due) continue;
    std::function<void()> fn = timers_[i].fn;  // the callback may cancel or add timers
    if (timers_[i].period > 0) {
      timers_[i].due += timers_[i].period;
      // With due 2.0 and period 0.5, firing at 2.1 sets 2.5 and keeps the rhythm. Firing at 3.0
      // would leave 2.5 in the past, so it becomes 3.5 and the missed firings are dropped.
      if (timers_[i].due < clock_.time) timers_[i].due = clock_.time + timers_[i].period;
    } else {
      // Marked dead before the callback runs, so the callback can add a timer of the same name and
      // HasTimer reports only the new one.
      timers_[i].live = false;
      --timers_[i].owner->invokeCount_;
    }
    fn();
  }
  Compact();
}

void RoutineScheduler::RunEndOfFrame() {
  const size_t n = routines_.size();
  // Each slot is visited once, so a routine that waits for the end of the frame again resumes next
  // frame.
  for (size_t i = 0; i < n; ++i) {
    Running& r = routines_[i];
    if (!r.handle || r.kind != WaitKind::EndOfFrame || r.readyFrame > clock_.frameCount) continue;
    ResumeAt(i);
  }
}

void RoutineScheduler::Compact() {
  // Sweeps only when it pays: 65 holes among 100 entries are removed, 90 among 200 stay.
  if (holes_ > 64 && holes_ * 2 > routines_.size()) {
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const Running& r) { return !r.handle; }),
                    routines_.end());
    holes_ = 0;
  }
  // Dead timers are not counted, so a list longer than 64 is swept on every call. The order of the
  // survivors, and so the firing order, is kept.
  if (timers_.size() > 64) {
    timers_.erase(
        std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.live; }),
        timers_.end());
  }
}

}  // namespace swathe
