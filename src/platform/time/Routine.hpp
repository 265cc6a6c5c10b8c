// Routines: C++20 coroutines owned by a component.
//
//   Routine Fade() {
//     co_await WaitForSeconds(0.8f);   // scaled game time
//     co_await NextFrame();
//     co_await WaitForSecondsRealtime(1.0f);
//     co_await EndOfFrame();           // after rendering, this frame
//   }
//   StartRoutine(Fade());
//
// A routine runs synchronously up to its first co_await when started. When the
// owner's object is deactivated or destroyed, or the owner is destroyed, the
// routine is ended without running the rest of its body (its frame is freed,
// so locals are destroyed normally). A routine never resumes in the same frame
// phase in which it suspended.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>

namespace swathe {

enum class WaitKind : uint8_t { None, GameSeconds, RealSeconds, NextFrame, EndOfFrame };

struct WaitState {
  WaitKind kind = WaitKind::None;
  double seconds = 0;  // length of a timed wait; the scheduler turns it into a deadline
};

class Routine {
 public:
  struct promise_type {
    WaitState wait;
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  // Hands the coroutine over (to the scheduler).
  Handle Release() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  Handle handle_ = nullptr;
};

namespace routine_detail {
struct WaitAwaiter {
  WaitState state;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = state; }
  void await_resume() const noexcept {}
};
}  // namespace routine_detail

inline routine_detail::WaitAwaiter WaitForSeconds(double seconds) {
  return {{WaitKind::GameSeconds, seconds}};
}
inline routine_detail::WaitAwaiter WaitForSecondsRealtime(double seconds) {
  return {{WaitKind::RealSeconds, seconds}};
}
inline routine_detail::WaitAwaiter NextFrame() { return {{WaitKind::NextFrame, 0}}; }
inline routine_detail::WaitAwaiter EndOfFrame() { return {{WaitKind::EndOfFrame, 0}}; }

// Identifies one started routine, to stop it early. Zero is none.
using RoutineId = uint64_t;

}  // namespace swathe
