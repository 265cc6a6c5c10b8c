// The scene's list of running routines and named timers. Owned by the Scene;
// components reach it through their own StartRoutine/Invoke calls.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/scene/Handle.hpp"
#include "platform/time/Routine.hpp"

namespace swathe {

class Component;
struct Clock;

class RoutineScheduler {
 public:
  explicit RoutineScheduler(const Clock& clock) : clock_(clock) {}
  ~RoutineScheduler();

  RoutineId Start(Component* owner, Routine routine);
  void Stop(RoutineId id);
  // Ends every routine of the owner without running the rest of its body.
  void StopAll(Component* owner);

  void AddTimer(Component* owner, const std::string& name, double firstDelay, double period,
                std::function<void()> fn);
  void CancelTimer(Component* owner, const std::string& name);
  void CancelTimers(Component* owner);
  bool HasTimer(const Component* owner, const std::string& name) const;

  // Resumes routines waiting for game time, real time or the next frame, and fires due timers.
  void RunFramePhase();
  // Resumes routines waiting for the end of the frame.
  void RunEndOfFrame();

  size_t RunningCount() const { return routines_.size() - holes_; }

 private:
  struct Running {
    Routine::Handle handle;
    Component* owner;  // cleared (with the handle destroyed) when stopped
    RoutineId id;
    WaitKind kind;
    double deadline;      // game or real seconds
    uint64_t readyFrame;  // never resumed before this frame
  };
  struct Timer {
    Component* owner;
    std::string name;
    double due;
    double period;
    std::function<void()> fn;
    bool live;
  };

  // Runs the routine at `index` until its next wait or its end.
  void ResumeAt(size_t index);
  void Arm(Running& r);
  void Kill(Running& r);
  void Compact();

  const Clock& clock_;
  std::vector<Running> routines_;
  size_t holes_ = 0;
  std::vector<Timer> timers_;
  RoutineId nextId_ = 1;
  Routine::Handle current_ = nullptr;  // the routine running right now, if any
  bool currentKilled_ = false;
};

}  // namespace swathe
