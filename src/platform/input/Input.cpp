// Input state and the SDL translation. Raw events are queued as they arrive and
// applied in AdvanceFrame; see Input.hpp for the per-frame touch rules.
#include "platform/input/Input.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "platform/base/Screen.hpp"

namespace swathe {
namespace {

// Turns SDL events and injected input into raw records on one queue, then folds that queue into
// the key, axis and touch state the getters read. HandleEvent and the Inject calls only append, so
// their effect shows after the next AdvanceFrame, which first clears the one-frame results and
// then replays the records in order. Touch events that would hide a phase from the game are
// carried over to a later frame. Pads are the exception to the queue: they join and leave the list
// at once, and Rumble talks to them directly. Everything shares the single InputState behind
// State().
enum class Source : uint8_t { Injected, Finger, Mouse };
// Down, Move, Up and Cancel are the touch kinds, and AdvanceFrame may hold them back for a frame.
// The other kinds take effect in the first frame that sees them.
enum class RawKind : uint8_t {
  Down,
  Move,
  Up,
  Cancel,
  Key,
  Axis,
  StickX,
  DpadLeft,
  DpadRight,
  PadButton,  // the other pad buttons the axes read (`axis` says which)
  Trigger,    // the left trigger, 0..1
  FocusLost
};

// The named axes, as RawEvent::axis.
enum AxisId : int { kHorizontal = 0, kVertical = 1, kHandbrake = 2, kAxisCount = 3 };

// Matches the exact spelling, case included. The -1 for an unknown name makes InjectAxis drop the
// value.
int AxisFromName(std::string_view name) {
  if (name == "Horizontal") return kHorizontal;
  if (name == "Vertical") return kVertical;
  if (name == "Handbrake") return kHandbrake;
  return -1;
}

// Identifies a physical finger across events: SDL fingers by device and id,
// the mouse as one finger, injected fingers by the id they were given.
struct FingerKey {
  // Part of the identity because ids overlap between sources: the mouse is device 0, id 0, and so
  // is an injected finger 0.
  Source source = Source::Injected;
  int64_t device = 0;
  int64_t id = 0;
  bool operator==(const FingerKey&) const = default;
};

// The defaults describe a control at rest, so a record built from its kind alone means "released"
// or "centred". The handling of a pulled pad relies on this.
struct RawEvent {
  RawKind kind;
  FingerKey finger{};
  Vec2 position{0, 0};
  KeyCode key = KeyCode::None;
  bool down = false;
  float value = 0;
  int axis = 0;  // Axis and PadButton events: which one
};

// The key matches incoming events to the touch; the Touch is what callers get. An ended touch
// stays listed for the frame that reports its end.
struct ActiveTouch {
  FingerKey key;
  Touch touch;
};

// Stick readings of smaller magnitude count as 0. Larger ones pass unscaled, so 0.19 reads as 0
// and 0.25 as 0.25. The trigger and injected values skip this test.
constexpr float kStickDeadZone = 0.2f;
// Key codes index the state arrays and the name table directly, so KeyCode::Count has to stay
// above every real key.
constexpr size_t kKeyCount = static_cast<size_t>(KeyCode::Count);

// The fields have different lifetimes: held keys, axis values and pad buttons last until an event
// changes them, while pressed and released describe one frame and are wiped at the start of the
// next.
struct InputState {
  std::vector<RawEvent> pending;  // arrived since the last frame boundary
  std::vector<RawEvent> carry;    // held back to keep Began and Ended in separate frames
  std::vector<ActiveTouch> touches;
  std::array<bool, kKeyCount> held{};
  std::array<bool, kKeyCount> pressed{};
  std::array<bool, kKeyCount> released{};
  // Injected axes keep their last value across frames, and through a loss of focus, until a new
  // value is injected or Reset runs.
  float injectedHorizontal = 0;
  float injectedVertical = 0;
  float injectedHandbrake = 0;
  float stickX = 0;
  float trigger = 0;
  // Pad controls are not kept per pad: the latest event from whichever pad wins.
  bool dpadLeft = false, dpadRight = false;
  bool dpadUp = false, dpadDown = false, padHandbrake = false;
  struct Pad {
    int32_t id;  // SDL joystick instance
    // Owned here, so erasing the entry destroys the motor, which for an SdlPad also closes the
    // controller.
    std::unique_ptr<RumbleMotor> motor;
  };
  std::vector<Pad> pads;
};

// A pad SDL opened; closing it (when it is pulled) stops its motors.
class SdlPad : public RumbleMotor {
 public:
  // Takes over the opened controller; the destructor closes it, so the caller must not.
  explicit SdlPad(SDL_GameController* c) : c_(c) {}
  ~SdlPad() override { SDL_GameControllerClose(c_); }
  bool Rumble(float low, float high, int ms) override {
    auto strength = [](float v) {
      // Maps 0..1 onto SDL's 16-bit motor range, dropping the fraction: 0.5 becomes 32767.
      // Clamping first keeps the cast in range.
      return static_cast<Uint16>(std::clamp(v, 0.0f, 1.0f) * 65535.0f);
    };
    return SDL_GameControllerRumble(c_, strength(low), strength(high),
                                    static_cast<Uint32>(std::max(ms, 0))) == 0;
  }

 private:
  SDL_GameController* c_;
};

InputState& State() {
  static InputState state;
  return state;
}

// A touch in either phase takes no further moves and is removed at the next AdvanceFrame.
bool IsOver(TouchPhase p) { return p == TouchPhase::Ended || p == TouchPhase::Canceled; }

// Indexed by KeyCode, so the order must follow the enum. The assertion below compares the number
// of entries, not their order: a key added in the middle of the enum needs its name at the same
// place here.
constexpr const char* kKeyNames[] = {"None",       "A",           "B",
                                     "C",          "D",           "E",
                                     "F",          "G",           "H",
                                     "I",          "J",           "K",
                                     "L",          "M",           "N",
                                     "O",          "P",           "Q",
                                     "R",          "S",           "T",
                                     "U",          "V",           "W",
                                     "X",          "Y",           "Z",
                                     "Alpha0",     "Alpha1",      "Alpha2",
                                     "Alpha3",     "Alpha4",      "Alpha5",
                                     "Alpha6",     "Alpha7",      "Alpha8",
                                     "Alpha9",     "Left",        "Right",
                                     "Up",         "Down",        "Space",
                                     "Return",     "Escape",      "Tab",
                                     "Backspace",  "Pause",       "LeftShift",
                                     "RightShift", "LeftControl", "RightControl",
                                     "LeftAlt",    "RightAlt",    "F1",
                                     "F2",         "F3",          "F4",
                                     "F5",         "F6",          "F7",
                                     "F8",         "F9",          "F10",
                                     "F11",        "F12"};
static_assert(std::size(kKeyNames) == kKeyCount, "one name per key");

// Scancodes name physical key positions, so the mapping does not change with the keyboard layout.
// The range checks need the letters, Alpha1 to Alpha9 and F1 to F12 to be consecutive in KeyCode
// too.
KeyCode FromScancode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (sc - SDL_SCANCODE_A));
  }
  // SDL places 0 after 9, while the key names put Alpha0 before Alpha1, so 0 gets its own case
  // below. SDL_SCANCODE_3 is 2 past SDL_SCANCODE_1 and gives Alpha1 + 2, which is Alpha3.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + (sc - SDL_SCANCODE_1));
  }
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (sc - SDL_SCANCODE_F1));
  }
  switch (sc) {
    case SDL_SCANCODE_0:
      return KeyCode::Alpha0;
    case SDL_SCANCODE_LEFT:
      return KeyCode::Left;
    case SDL_SCANCODE_RIGHT:
      return KeyCode::Right;
    case SDL_SCANCODE_UP:
      return KeyCode::Up;
    case SDL_SCANCODE_DOWN:
      return KeyCode::Down;
    case SDL_SCANCODE_SPACE:
      return KeyCode::Space;
    case SDL_SCANCODE_RETURN:
      return KeyCode::Return;
    case SDL_SCANCODE_ESCAPE:
      return KeyCode::Escape;
    case SDL_SCANCODE_TAB:
      return KeyCode::Tab;
    case SDL_SCANCODE_BACKSPACE:
      return KeyCode::Backspace;
    case SDL_SCANCODE_PAUSE:
      return KeyCode::Pause;
    case SDL_SCANCODE_LSHIFT:
      return KeyCode::LeftShift;
    case SDL_SCANCODE_RSHIFT:
      return KeyCode::RightShift;
    case SDL_SCANCODE_LCTRL:
      return KeyCode::LeftControl;
    case SDL_SCANCODE_RCTRL:
      return KeyCode::RightControl;
    case SDL_SCANCODE_LALT:
      return KeyCode::LeftAlt;
    case SDL_SCANCODE_RALT:
      return KeyCode::RightAlt;
    default:
      return KeyCode::None;
  }
}

// The window an event belongs to, with its size in points and in drawable
// pixels (larger on high-DPI screens). False for events without a window
// (synthetic ones); those use the screen size (Screen).
bool WindowSizes(uint32_t windowId, Vec2& points, Vec2& pixels) {
  // Windows belong to SDL's video subsystem; without it there is none to look up, as in a run that
  // only injects events.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  if (window == nullptr) return false;
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window, &w, &h);
  SDL_GL_GetDrawableSize(window, &pw, &ph);
  // MousePixels divides by the point size, so a window with an empty side is treated as no window.
  // Both outputs are left unset on every false return.
  if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return false;
  points = Vec2(static_cast<float>(w), static_cast<float>(h));
  pixels = Vec2(static_cast<float>(pw), static_cast<float>(ph));
  return true;
}

// Mouse events come in window points; touches are screen pixels.
Vec2 MousePixels(uint32_t windowId, int x, int y) {
  const Vec2 p(static_cast<float>(x), static_cast<float>(y));
  Vec2 points, pixels;
  if (!WindowSizes(windowId, points, pixels)) return p;
  // Scales each axis by pixels per point. In a 1280x720 window with a 2560x1440 drawable, (100,
  // 50) becomes (200, 100). Without a window the point passes through unchanged.
  return p * pixels / points;
}

// Finger events come normalised to the window.
Vec2 FingerPixels(uint32_t windowId, float nx, float ny) {
  Vec2 points, pixels;
  if (!WindowSizes(windowId, points, pixels))
    pixels = Vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
  // With no window and the default 1280x720 screen, (0.5, 0.25) lands on (640, 180). The y axis is
  // not flipped here or for the mouse, so both sources agree.
  return Vec2(nx, ny) * pixels;
}

void Push(RawEvent e) { State().pending.push_back(e); }

void PushTouch(RawKind kind, FingerKey key, Vec2 pos) {
  RawEvent e{kind};
  e.finger = key;
  e.position = pos;
  Push(e);
}

// Gives physical fingers small, reusable ids instead of SDL's own. With 0 and 2 in use the result
// is 1. Injected touches count as used, and so does a touch that ended this frame, since it is
// still listed.
int LowestFreeFingerId() {
  const auto& touches = State().touches;
  for (int id = 0;; ++id) {
    bool used = std::any_of(touches.begin(), touches.end(),
                            [id](const ActiveTouch& t) { return t.touch.fingerId == id; });
    if (!used) return id;
  }
}

// The pointer leads into the touches vector, so it must not be used after a touch is added or
// removed.
ActiveTouch* FindTouch(const FingerKey& key) {
  for (auto& t : State().touches) {
    if (t.key == key) return &t;
  }
  return nullptr;
}

// Deltas add up over a frame: moves from x = 100 to 104 and then 110 leave a delta of 10. A touch
// that began this frame stays Began even if it also moves, so the game still sees its start.
void MoveTouch(ActiveTouch& t, Vec2 pos) {
  Vec2 d = pos - t.touch.position;
  if (d.x == 0 && d.y == 0) return;
  t.touch.deltaPosition += d;
  t.touch.position = pos;
  if (t.touch.phase == TouchPhase::Stationary) t.touch.phase = TouchPhase::Moved;
}

// Records an edge only when the state really changes, so a repeated down is not a second press. A
// tap that goes down and up within one frame sets both pressed and released and leaves held false,
// so it is not lost.
void SetKey(KeyCode key, bool down) {
  InputState& s = State();
  size_t k = static_cast<size_t>(key);
  if (key == KeyCode::None || k >= kKeyCount) return;
  if (down && !s.held[k]) {
    s.held[k] = true;
    s.pressed[k] = true;
  } else if (!down && s.held[k]) {
    s.held[k] = false;
    s.released[k] = true;
  }
}

// Applies one touch event; returns false when it must wait for the next frame.
bool ApplyTouch(const RawEvent& e) {
  // Returning true also covers events that are dropped, such as a move or an up for an unknown
  // finger; holding those back would achieve nothing.
  InputState& s = State();
  ActiveTouch* t = FindTouch(e.finger);
  switch (e.kind) {
    case RawKind::Down:
      if (t == nullptr) {
        // Injected fingers keep the id their caller chose, so a test can recognise its own touch.
        int id = e.finger.source == Source::Injected ? static_cast<int>(e.finger.id)
                                                     : LowestFreeFingerId();
        s.touches.push_back({e.finger, Touch{id, e.position, Vec2(0, 0), TouchPhase::Began}});
        return true;
      }
      if (IsOver(t->touch.phase)) return false;  // the same finger again: next frame
      MoveTouch(*t, e.position);                 // a repeated down reads as a move
      return true;
    case RawKind::Move:
      if (t != nullptr && !IsOver(t->touch.phase)) MoveTouch(*t, e.position);
      return true;
    case RawKind::Up:
    case RawKind::Cancel:
      if (t == nullptr || IsOver(t->touch.phase)) return true;
      // A down and up arriving together give Began in this frame, Ended in the next, and removal
      // in the one after.
      if (t->touch.phase == TouchPhase::Began) return false;  // Began gets its own frame
      // Takes in the last stretch to the release point before the phase is overwritten. A cancel
      // leaves the position alone, since the one made on focus loss carries no real position.
      if (e.kind == RawKind::Up) MoveTouch(*t, e.position);
      t->touch.phase = e.kind == RawKind::Up ? TouchPhase::Ended : TouchPhase::Canceled;
      return true;
    default:
      return true;
  }
}

}  // namespace

// Includes touches that ended or were canceled this frame.
int Input::touchCount() { return static_cast<int>(State().touches.size()); }

// The index is a place in the current list, not a finger id, and it can shift when an earlier
// touch is removed. An index out of range gives a default Touch.
Touch Input::GetTouch(int index) {
  const auto& touches = State().touches;
  if (index < 0 || index >= static_cast<int>(touches.size())) return Touch{};
  return touches[static_cast<size_t>(index)].touch;
}

// Combines the sources by taking the value of greatest magnitude, not their sum, so a key and a
// stick together never exceed full deflection. On a tie the first listed wins: keys at -1 beat a
// d-pad at +1. Unknown names read as 0.
float Input::GetAxisRaw(std::string_view axis) {
  const InputState& s = State();
  auto held = [&s](KeyCode k) { return s.held[static_cast<size_t>(k)]; };
  auto strongest = [](std::initializer_list<float> values) {
    float best = 0;
    for (float v : values)
      if (std::fabs(v) > std::fabs(best)) best = v;
    return best;
  };
  if (axis == "Vertical") {
    // Opposite keys held together cancel out: 1 - 1 = 0, which leaves the decision to the other
    // sources.
    const float keys = static_cast<float>((held(KeyCode::Up) || held(KeyCode::W)) -
                                          (held(KeyCode::Down) || held(KeyCode::S)));
    const float pad = static_cast<float>(s.dpadUp - s.dpadDown);
    // The trigger is negated because it pulls toward the Down side of the axis: half pulled reads
    // as -0.5.
    return strongest({keys, pad, -s.trigger, s.injectedVertical});
  }
  if (axis == "Handbrake") {
    const float pressed = held(KeyCode::Space) || s.padHandbrake ? 1.0f : 0.0f;
    // This axis runs from 0 to 1, so a plain maximum is enough; InjectAxis keeps negative values
    // out.
    return std::max(pressed, s.injectedHandbrake);
  }
  if (axis != "Horizontal") return 0;
  float keys = static_cast<float>((held(KeyCode::Right) || held(KeyCode::D)) -
                                  (held(KeyCode::Left) || held(KeyCode::A)));
  float pad = static_cast<float>(s.dpadRight - s.dpadLeft);
  float stick = std::fabs(s.stickX) < kStickDeadZone ? 0.0f : s.stickX;
  float best = 0;
  // Same rule as above: a stick at 0.6 with an injected -0.8 yields -0.8.
  for (float v : {keys, pad, stick, s.injectedHorizontal}) {
    if (std::fabs(v) > std::fabs(best)) best = v;
  }
  return best;
}

bool Input::GetKey(KeyCode key) {
  size_t k = static_cast<size_t>(key);
  return k < kKeyCount && State().held[k];
}
// True for the one frame in which the key went down, even if it was let go within that frame.
bool Input::GetKeyDown(KeyCode key) {
  size_t k = static_cast<size_t>(key);
  return k < kKeyCount && State().pressed[k];
}
bool Input::GetKeyUp(KeyCode key) {
  size_t k = static_cast<size_t>(key);
  return k < kKeyCount && State().released[k];
}

void Input::HandleEvent(const SDL_Event& event) {
  InputState& s = State();
  switch (event.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const SDL_TouchFingerEvent& f = event.tfinger;
      RawKind kind = event.type == SDL_FINGERDOWN ? RawKind::Down
                     : event.type == SDL_FINGERUP ? RawKind::Up
                                                  : RawKind::Move;
      PushTouch(kind, FingerKey{Source::Finger, f.touchId, f.fingerId},
                FingerPixels(f.windowID, f.x, f.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const SDL_MouseButtonEvent& b = event.button;
      // SDL also reports touches as mouse events; the finger events carry them.
      if (b.which == SDL_TOUCH_MOUSEID || b.button != SDL_BUTTON_LEFT) break;
      PushTouch(event.type == SDL_MOUSEBUTTONDOWN ? RawKind::Down : RawKind::Up,
                FingerKey{Source::Mouse, 0, 0}, MousePixels(b.windowID, b.x, b.y));
      break;
    }
    case SDL_MOUSEMOTION: {
      const SDL_MouseMotionEvent& m = event.motion;
      // Motion without the left button is hovering, not a touch, and is kept off the queue.
      if (m.which == SDL_TOUCH_MOUSEID || (m.state & SDL_BUTTON_LMASK) == 0) break;
      PushTouch(RawKind::Move, FingerKey{Source::Mouse, 0, 0}, MousePixels(m.windowID, m.x, m.y));
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (event.key.repeat != 0) break;
      KeyCode key = FromScancode(event.key.keysym.scancode);
      if (key != KeyCode::None) InjectKey(key, event.type == SDL_KEYDOWN);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      // For an added device SDL gives a device index, but the removal event carries the joystick
      // instance id. The id is therefore read from the opened controller, so that removal can find
      // the pad.
      if (SDL_GameController* c = SDL_GameControllerOpen(event.cdevice.which)) {
        ConnectPad(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)),
                   std::make_unique<SdlPad>(c));
      }
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      // Happens at once rather than at the frame boundary, so Rumble no longer reaches a pad that
      // is gone.
      std::erase_if(s.pads, [&](const InputState::Pad& p) { return p.id == event.cdevice.which; });
      // A pulled pad must not leave the car steering.
      Push(RawEvent{RawKind::StickX});
      Push(RawEvent{RawKind::DpadLeft});
      Push(RawEvent{RawKind::DpadRight});
      Push(RawEvent{RawKind::Trigger});
      // The numbers 0, 1 and 2 are up, down and the south button. They must match the choice made
      // for button events below and the one in AdvanceFrame.
      for (int b = 0; b < 3; ++b) {
        RawEvent up{RawKind::PadButton};
        up.axis = b;
        Push(up);
      }
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT) {
        RawEvent e{RawKind::Trigger};
        e.value = std::clamp(static_cast<float>(event.caxis.value) / 32767.0f, 0.0f, 1.0f);
        Push(e);
        break;
      }
      if (event.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX) break;
      RawEvent e{RawKind::StickX};
      // SDL's range reaches -32768, and -32768 / 32767 is slightly below -1, hence the clamp.
      e.value = std::clamp(static_cast<float>(event.caxis.value) / 32767.0f, -1.0f, 1.0f);
      Push(e);
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      uint8_t button = event.cbutton.button;
      // Up and down on the pad are the "Vertical" axis, the south button the handbrake.
      const int other = button == SDL_CONTROLLER_BUTTON_DPAD_UP     ? 0
                        : button == SDL_CONTROLLER_BUTTON_DPAD_DOWN ? 1
                        : button == SDL_CONTROLLER_BUTTON_A         ? 2
                                                                    : -1;
      if (other >= 0) {
        RawEvent e{RawKind::PadButton};
        e.axis = other;
        e.down = event.type == SDL_CONTROLLERBUTTONDOWN;
        Push(e);
        break;
      }
      if (button != SDL_CONTROLLER_BUTTON_DPAD_LEFT && button != SDL_CONTROLLER_BUTTON_DPAD_RIGHT) {
        break;
      }
      RawEvent e{button == SDL_CONTROLLER_BUTTON_DPAD_LEFT ? RawKind::DpadLeft
                                                           : RawKind::DpadRight};
      e.down = event.type == SDL_CONTROLLERBUTTONDOWN;
      Push(e);
      break;
    }
    case SDL_WINDOWEVENT:
      // Releases while unfocused never arrive; drop what is held instead of
      // leaving a key or a finger stuck down.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Push(RawEvent{RawKind::FocusLost});
      break;
    default:
      break;
  }
}

// Goes through the same queue as real fingers, so injected touches obey the same frame rules.
// Stationary is sent as a move, which changes nothing if the position is the same.
void Input::InjectTouch(int fingerId, TouchPhase phase, Vec2 position) {
  RawKind kind = RawKind::Move;
  switch (phase) {
    case TouchPhase::Began:
      kind = RawKind::Down;
      break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
      kind = RawKind::Move;
      break;
    case TouchPhase::Ended:
      kind = RawKind::Up;
      break;
    case TouchPhase::Canceled:
      kind = RawKind::Cancel;
      break;
  }
  PushTouch(kind, FingerKey{Source::Injected, 0, fingerId}, position);
}

void Input::InjectTouchDown(int fingerId, Vec2 position) {
  InjectTouch(fingerId, TouchPhase::Began, position);
}
void Input::InjectTouchMove(int fingerId, Vec2 position) {
  InjectTouch(fingerId, TouchPhase::Moved, position);
}
void Input::InjectTouchUp(int fingerId, Vec2 position) {
  InjectTouch(fingerId, TouchPhase::Ended, position);
}

void Input::InjectAxis(std::string_view axis, float value) {
  const int id = AxisFromName(axis);
  if (id < 0) return;
  RawEvent e{RawKind::Axis};
  e.axis = id;
  // The handbrake has no negative side, so an injected -0.5 becomes 0 there but stays -0.5 on the
  // other two axes.
  const float low = id == kHandbrake ? 0.0f : -1.0f;
  // NaN would pass through the clamp and spoil the magnitude comparisons in GetAxisRaw, so
  // non-finite values become 0.
  e.value = std::isfinite(value) ? std::clamp(value, low, 1.0f) : 0.0f;
  Push(e);
}

void Input::InjectKey(KeyCode key, bool down) {
  RawEvent e{RawKind::Key};
  e.key = key;
  e.down = down;
  Push(e);
}

bool Input::Rumble(float low, float high, int ms) {
  low = std::clamp(low, 0.0f, 1.0f);
  high = std::clamp(high, 0.0f, 1.0f);
  ms = std::max(ms, 0);
  bool any = false;
  // The |= does not short-circuit, so every pad gets the call even after one has accepted it. The
  // result is true if at least one did.
  for (const InputState::Pad& p : State().pads) any |= p.motor->Rumble(low, high, ms);
  return any;
}

// Takes ownership of the motor and ignores a null one. An existing entry with the same id is
// destroyed, motor included, before the new one is stored.
void Input::ConnectPad(int32_t id, std::unique_ptr<RumbleMotor> motor) {
  if (!motor) return;
  InputState& s = State();
  // The same pad reported twice stays one pad.
  std::erase_if(s.pads, [id](const InputState::Pad& p) { return p.id == id; });
  s.pads.push_back({id, std::move(motor)});
}

size_t Input::padCount() { return State().pads.size(); }

// The order matters: finished touches go, the survivors and the key edges are reset, and then the
// queue is applied. Resetting after the replay would erase what this frame's events had just set.
void Input::AdvanceFrame() {
  InputState& s = State();
  std::erase_if(s.touches, [](const ActiveTouch& t) { return IsOver(t.touch.phase); });
  for (auto& t : s.touches) {
    // This also turns last frame's Began into Stationary, which lets an up that was held back go
    // through now.
    t.touch.phase = TouchPhase::Stationary;
    t.touch.deltaPosition = Vec2(0, 0);
  }
  s.pressed.fill(false);
  s.released.fill(false);

  // Carried events are older than the pending ones, so they go first to keep each finger's events
  // in order. Working on a separate queue leaves carry free to collect what must wait again.
  std::vector<RawEvent> queue = std::move(s.carry);
  queue.insert(queue.end(), s.pending.begin(), s.pending.end());
  s.carry.clear();
  s.pending.clear();

  // Once one event of a finger waits for the next frame, its later events wait too.
  std::vector<FingerKey> waiting;
  auto isWaiting = [&waiting](const FingerKey& k) {
    return std::find(waiting.begin(), waiting.end(), k) != waiting.end();
  };
  // Down, up, down of one finger in a single frame plays out over three: Began with two events
  // carried, then Ended with one carried, then a new touch that Began.
  auto hold = [&](const RawEvent& e) {
    s.carry.push_back(e);
    if (!isWaiting(e.finger)) waiting.push_back(e.finger);
  };

  for (const RawEvent& e : queue) {
    switch (e.kind) {
      case RawKind::Down:
      case RawKind::Move:
      case RawKind::Up:
      case RawKind::Cancel:
        // The waiting test comes first, so a later event cannot overtake an earlier one of the
        // same finger. Other fingers carry on unaffected.
        if (isWaiting(e.finger) || !ApplyTouch(e)) hold(e);
        break;
      case RawKind::Key:
        SetKey(e.key, e.down);
        break;
      case RawKind::Axis:
        (e.axis == kVertical    ? s.injectedVertical
         : e.axis == kHandbrake ? s.injectedHandbrake
                                : s.injectedHorizontal) = e.value;
        break;
      case RawKind::Trigger:
        s.trigger = e.value;
        break;
      case RawKind::PadButton:
        (e.axis == 0 ? s.dpadUp : e.axis == 1 ? s.dpadDown : s.padHandbrake) = e.down;
        break;
      case RawKind::StickX:
        s.stickX = e.value;
        break;
      case RawKind::DpadLeft:
        s.dpadLeft = e.down;
        break;
      case RawKind::DpadRight:
        s.dpadRight = e.down;
        break;
      case RawKind::FocusLost: {
        // Going through SetKey gives the keys that were held a released edge, so code waiting for
        // GetKeyUp still gets it.
        for (size_t k = 0; k < kKeyCount; ++k) SetKey(static_cast<KeyCode>(k), false);
        s.stickX = 0;
        s.trigger = 0;
        s.dpadLeft = s.dpadRight = false;
        s.dpadUp = s.dpadDown = s.padHandbrake = false;
        for (size_t i = 0; i < s.touches.size(); ++i) {
          RawEvent cancel{RawKind::Cancel};
          cancel.finger = s.touches[i].key;
          // A touch that began this same frame keeps its Began and is canceled in the next. If the
          // finger already has events waiting, the cancel queues behind them.
          if (isWaiting(cancel.finger) || !ApplyTouch(cancel)) hold(cancel);
        }
        break;
      }
    }
  }
}

// Drops everything silently: no released edges and no Canceled touches are reported. Connected
// pads stay in the list.
void Input::Reset() {
  InputState& s = State();
  s.pending.clear();
  s.carry.clear();
  s.touches.clear();
  s.held.fill(false);
  s.pressed.fill(false);
  s.released.fill(false);
  s.injectedHorizontal = 0;
  s.injectedVertical = 0;
  s.injectedHandbrake = 0;
  s.stickX = 0;
  s.trigger = 0;
  s.dpadLeft = s.dpadRight = false;
  s.dpadUp = s.dpadDown = s.padHandbrake = false;
}

const char* Input::KeyName(KeyCode key) {
  size_t k = static_cast<size_t>(key);
  return k < kKeyCount ? kKeyNames[k] : "None";
}

KeyCode Input::KeyFromName(std::string_view name) {
  // Starts past None, which is also the answer for an unknown name. The comparison is exact, so
  // "space" does not find Space.
  for (size_t k = 1; k < kKeyCount; ++k) {
    if (name == kKeyNames[k]) return static_cast<KeyCode>(k);
  }
  return KeyCode::None;
}

}  // namespace swathe
