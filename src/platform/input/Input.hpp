// Input: touches, keys, the named raw axes ("Horizontal", "Vertical",
// "Handbrake"), and the injection path.
//
// Everything that produces input (SDL events from the window runner, the
// headless runner, replays, tests) feeds one queue. The queue is applied only
// at frame boundaries (InputSystem::BeforeFrame -> Input::AdvanceFrame), so the
// state a frame reads never changes while the frame runs, and the same inputs
// give the same frames whether they came from SDL or from an injection.
//
// Touch rules per frame: a touch is reported Began in exactly one frame and
// Ended (or Canceled) in exactly one later frame, then it is gone. A press and
// release inside one frame is therefore seen as Began, then Ended next frame.
// With no touch screen the left mouse button is one finger.
//
// Positions are screen pixels, x right, y down from the top (SDL's way).
// Depends on SDL2 (events only) and the scene module (SceneSystem).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/base/Math.hpp"
#include "platform/scene/Scene.hpp"

union SDL_Event;

namespace swathe {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position{0, 0};       // screen pixels, y down
  Vec2 deltaPosition{0, 0};  // movement since the previous frame
  TouchPhase phase = TouchPhase::Began;
};

// Keys the game and the runners ask about. Names (KeyName/KeyFromName) are the
// enumerator names, e.g. "Left", "A", "Alpha1", "Escape", "F11".
enum class KeyCode : int {
  None,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Alpha0,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  Left,
  Right,
  Up,
  Down,
  Space,
  Return,
  Escape,
  Tab,
  Backspace,
  Pause,
  LeftShift,
  RightShift,
  LeftControl,
  RightControl,
  LeftAlt,
  RightAlt,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Count
};

// A gamepad's rumble motors: the pads SDL opens are one kind; a stand-in can
// be plugged in where no pad can be (tests).
class RumbleMotor {
 public:
  virtual ~RumbleMotor() = default;
  // Both motors at `low` and `high` (0..1) for `ms` milliseconds; a new call
  // replaces one still running. False when the pad did not take it.
  virtual bool Rumble(float low, float high, int ms) = 0;
};

class Input {
 public:
  // ---- queries (state of the current frame) ----
  static int touchCount();
  // Touch number `index` (0 <= index < touchCount()), oldest first. Out of
  // range gives a default touch, so a stale index never reads garbage.
  static Touch GetTouch(int index);
  // "Horizontal": keys give -1, 0 or +1; a gamepad stick its value outside the
  // dead zone; an injected value as given. The strongest source wins.
  // "Vertical" the same way: up arrow or W +1, down arrow or S -1, the pad's
  // up and down, the left trigger as 0 to -1 (a brake pedal).
  // "Handbrake": 1 while space or the pad's south button is held, else an
  // injected value (0..1).
  // Unknown axis names read 0.
  static float GetAxisRaw(std::string_view axis);
  static bool GetKey(KeyCode key);      // held
  static bool GetKeyDown(KeyCode key);  // pressed this frame
  static bool GetKeyUp(KeyCode key);    // released this frame

  // ---- feeding ----
  // Every SDL event from the window runner. Finger coordinates are normalised
  // by SDL and scaled here by the screen size; mouse coordinates are window
  // points, scaled to drawable pixels on high-DPI windows.
  static void HandleEvent(const SDL_Event& event);
  // Injection: same queue, same rules as real events. Finger ids are used as
  // given (real fingers get the lowest free id).
  static void InjectTouch(int fingerId, TouchPhase phase, Vec2 position);
  static void InjectTouchDown(int fingerId, Vec2 position);
  static void InjectTouchMove(int fingerId, Vec2 position);
  static void InjectTouchUp(int fingerId, Vec2 position);
  // Holds the axis at `value` (clamped to -1..1, "Handbrake" to 0..1) until
  // injected again; 0 releases it. Other names are ignored.
  static void InjectAxis(std::string_view axis, float value);
  static void InjectKey(KeyCode key, bool down);

  // Rumbles every connected gamepad that has motors: `low` and `high` are the
  // two motors' strengths (0..1), for `ms` milliseconds. False when no pad
  // took it (none connected, or none with motors).
  static bool Rumble(float low, float high, int ms);
  // A pad with joystick instance `id` and its motors, as a connected pad is
  // kept: the pad's removal event (SDL_CONTROLLERDEVICEREMOVED with that id)
  // lets it go, its motor with it. The window runner's pads come this way
  // from their SDL events; tests plug in a stand-in.
  static void ConnectPad(int32_t id, std::unique_ptr<RumbleMotor> motor);
  // Pads connected now.
  static size_t padCount();

  // Applies the queued input: the start of a frame. Called by InputSystem.
  static void AdvanceFrame();
  // Forgets all state and queued input (tests, scene reloads).
  static void Reset();

  static const char* KeyName(KeyCode key);
  static KeyCode KeyFromName(std::string_view name);  // KeyCode::None when unknown
};

// Gathers input at the start of every frame.
class InputSystem : public SceneSystem {
 public:
  void BeforeFrame() override { Input::AdvanceFrame(); }
};

}  // namespace swathe
