// Touch phases, the mouse finger, keys and the named axes, fed through
// SDL events and through injection; the state only changes at frame boundaries.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/Screen.hpp"
#include "platform/input/Input.hpp"

namespace swathe {
namespace {

// Input and Screen hold global state, so each test starts from a reset and leaves one behind. The
// positions expected below rest on the 1280 x 720 screen set here.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::Reset();
    Screen::Set(1280, 720);
  }
  void TearDown() override {
    Input::Reset();
    Screen::Set(1280, 720);
  }

  // Takes positions as fractions of the screen, 0 to 1, as SDL reports fingers. The event is only
  // handed over; a test must call AdvanceFrame before it can see the result. The rest of the event
  // stays zero, so it names no window.
  static void Finger(uint32_t type, int64_t id, float nx, float ny) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = id;
    e.tfinger.x = nx;
    e.tfinger.y = ny;
    Input::HandleEvent(e);
  }
  // A which of SDL_TOUCH_MOUSEID marks a mouse event that SDL made from a touch; the default 0
  // stands for an ordinary mouse.
  static void MouseButton(uint32_t type, int x, int y, uint8_t button = SDL_BUTTON_LEFT,
                          uint32_t which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    Input::HandleEvent(e);
  }
  // Motion events carry the held buttons as a mask, which tells a drag from hovering.
  static void MouseMove(int x, int y, bool leftHeld) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = leftHeld ? SDL_BUTTON_LMASK : 0;
    Input::HandleEvent(e);
  }
  static void Key(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    Input::HandleEvent(e);
  }
};

TEST_F(InputTest, FingersWithoutAWindowScaleByTheOneScreenSize) {
  // A resized window: the size the UI lays out for is the size fingers land in.
  Screen::Set(800, 600);
  // 0.5 * 800 = 400 and 0.25 * 600 = 150; the default 1280 x 720 would give 640 and 180.
  Finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f);
  Input::AdvanceFrame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).position.x, 400.0f);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).position.y, 150.0f);
}

TEST_F(InputTest, FingerEventsGoThroughEveryPhaseInScreenPixels) {
  Finger(SDL_FINGERDOWN, 42, 0.5f, 0.25f);
  EXPECT_EQ(Input::touchCount(), 0) << "nothing changes before the frame boundary";

  Input::AdvanceFrame();
  ASSERT_EQ(Input::touchCount(), 1);
  Touch t = Input::GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Began);
  // SDL's finger id 42 is not passed on: touches get small ids of their own, starting at 0.
  EXPECT_EQ(t.fingerId, 0);
  EXPECT_FLOAT_EQ(t.position.x, 640.0f);
  EXPECT_FLOAT_EQ(t.position.y, 180.0f);

  // A frame with no events turns Began into Stationary.
  Input::AdvanceFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);

  // x goes 640, 320, 160 and y goes 180, 180, 360, so one frame reports the last position with the
  // summed delta (-480, 180).
  Finger(SDL_FINGERMOTION, 42, 0.25f, 0.25f);
  Finger(SDL_FINGERMOTION, 42, 0.125f, 0.5f);
  Input::AdvanceFrame();
  t = Input::GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Moved);
  EXPECT_FLOAT_EQ(t.position.x, 160.0f);
  EXPECT_FLOAT_EQ(t.position.y, 360.0f);
  EXPECT_FLOAT_EQ(t.deltaPosition.x, -480.0f) << "both moves of the frame add up";
  EXPECT_FLOAT_EQ(t.deltaPosition.y, 180.0f);

  Input::AdvanceFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).deltaPosition.x, 0.0f);

  Finger(SDL_FINGERUP, 42, 0.125f, 0.5f);
  // A lifted finger stays listed for one frame as Ended, so callers can see it, and is gone the
  // frame after.
  Input::AdvanceFrame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);

  Input::AdvanceFrame();
  EXPECT_EQ(Input::touchCount(), 0);
}

// A touch shows one phase per frame, so events that don't fit wait for later frames. Here frame 1
// shows Began, frame 2 Ended, frame 3 the second tap's Began, and the finger then rests.
TEST_F(InputTest, TapInsideOneFrameIsBeganThenEndedNextFrame) {
  Finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f);
  Finger(SDL_FINGERUP, 1, 0.1f, 0.1f);
  Finger(SDL_FINGERDOWN, 1, 0.9f, 0.9f);  // the same finger taps again at once
  std::vector<TouchPhase> seen;
  for (int frame = 0; frame < 5; ++frame) {
    Input::AdvanceFrame();
    for (int i = 0; i < Input::touchCount(); ++i) seen.push_back(Input::GetTouch(i).phase);
  }
  EXPECT_EQ(seen, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Ended, TouchPhase::Began,
                                           TouchPhase::Stationary, TouchPhase::Stationary}));
  EXPECT_FLOAT_EQ(Input::GetTouch(0).position.x, 0.9f * 1280);
}

// Ids are the lowest free numbers, while GetTouch takes a place in the list; the two can differ.
TEST_F(InputTest, SecondFingerGetsTheNextFreeIdAndKeepsItsOwnPhase) {
  Finger(SDL_FINGERDOWN, 100, 0.1f, 0.1f);
  Input::AdvanceFrame();
  Finger(SDL_FINGERDOWN, 200, 0.2f, 0.2f);
  Input::AdvanceFrame();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);

  Finger(SDL_FINGERUP, 100, 0.1f, 0.1f);
  // The first advance shows finger 100 as Ended, the second drops it and frees id 0.
  Input::AdvanceFrame();
  Input::AdvanceFrame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
  Finger(SDL_FINGERDOWN, 300, 0.3f, 0.3f);
  Input::AdvanceFrame();
  // The new finger has id 0 but sits at index 1, behind the older touch, which kept id 1.
  EXPECT_EQ(Input::GetTouch(1).fingerId, 0) << "the freed id is reused";
  EXPECT_EQ(Input::GetTouch(5).phase, TouchPhase::Began) << "out of range reads a default touch";
}

TEST_F(InputTest, LeftMouseButtonIsOneFinger) {
  MouseMove(10, 10, false);  // hovering is no touch
  Input::AdvanceFrame();
  EXPECT_EQ(Input::touchCount(), 0);

  MouseButton(SDL_MOUSEBUTTONDOWN, 100, 200);
  Input::AdvanceFrame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(0).position, Vec2(100, 200));

  Input::AdvanceFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);

  // From (100, 200) to (130, 190) is a delta of (30, -10).
  MouseMove(130, 190, true);
  Input::AdvanceFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vec2(30, -10));

  // Both of these presses must be ignored: either one counted as a finger would break the single
  // Ended touch expected below. Counting SDL's echo would report one real touch twice.
  MouseButton(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_RIGHT);  // other buttons: no finger
  MouseButton(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_LEFT,
              SDL_TOUCH_MOUSEID);  // SDL's echo of a touch
  MouseButton(SDL_MOUSEBUTTONUP, 130, 190);
  Input::AdvanceFrame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  Input::AdvanceFrame();
  EXPECT_EQ(Input::touchCount(), 0);
}

// The same gesture through SDL events and through injection gives the same frames.
TEST_F(InputTest, InjectionMatchesRealEventsFrameForFrame) {
  using Step = std::vector<std::pair<TouchPhase, Vec2>>;  // events before one frame
  // One entry per frame. The empty steps at the end give the queued Ended of the quick tap a frame
  // to appear in, and then a frame to be gone.
  const std::vector<Step> script = {
      {{TouchPhase::Began, {640, 360}}},
      {},
      {{TouchPhase::Moved, {600, 360}}, {TouchPhase::Moved, {560, 370}}},
      {{TouchPhase::Ended, {560, 370}}},
      {{TouchPhase::Began, {100, 100}}, {TouchPhase::Ended, {120, 100}}},
      {},
      {},
  };
  // Plays the script by one of the two routes and keeps a copy of the touch list after each frame.
  // The reset gives both runs the same start, including which ids are free.
  auto record = [&](bool injected) {
    Input::Reset();
    std::vector<std::vector<Touch>> frames;
    for (const Step& step : script) {
      for (const auto& [phase, pos] : step) {
        if (injected) {
          Input::InjectTouch(0, phase, pos);
        } else {
          uint32_t type = phase == TouchPhase::Began   ? SDL_FINGERDOWN
                          : phase == TouchPhase::Ended ? SDL_FINGERUP
                                                       : SDL_FINGERMOTION;
          // Divides by the screen size that Input multiplies by again. That round trip can cost a
          // little float precision, hence the 1e-3 tolerance on positions below.
          Finger(type, 9, pos.x / 1280.0f, pos.y / 720.0f);
        }
      }
      Input::AdvanceFrame();
      std::vector<Touch> now;
      for (int i = 0; i < Input::touchCount(); ++i) now.push_back(Input::GetTouch(i));
      frames.push_back(now);
    }
    return frames;
  };
  auto real = record(false);
  auto injected = record(true);
  ASSERT_EQ(real.size(), injected.size());
  for (size_t f = 0; f < real.size(); ++f) {
    ASSERT_EQ(real[f].size(), injected[f].size()) << "frame " << f;
    for (size_t i = 0; i < real[f].size(); ++i) {
      EXPECT_EQ(real[f][i].phase, injected[f][i].phase) << "frame " << f;
      EXPECT_NEAR(real[f][i].position.x, injected[f][i].position.x, 1e-3) << "frame " << f;
      EXPECT_NEAR(real[f][i].position.y, injected[f][i].position.y, 1e-3) << "frame " << f;
      EXPECT_NEAR(real[f][i].deltaPosition.x, injected[f][i].deltaPosition.x, 1e-3);
    }
  }
  // The tap of frame 4 shows as Began, then Ended one frame later.
  ASSERT_EQ(real[4].size(), 1u);
  EXPECT_EQ(real[4][0].phase, TouchPhase::Began);
  ASSERT_EQ(real[5].size(), 1u);
  EXPECT_EQ(real[5][0].phase, TouchPhase::Ended);
  EXPECT_TRUE(real[6].empty());
}

// The cancel carries (400, 400), but the touch must stay at (50, 50), its last real position. An
// injected touch keeps the id it was given, here 3, even when lower ids are free.
TEST_F(InputTest, CancelEndsTheTouchWithoutMovingIt) {
  Input::InjectTouchDown(3, {50, 50});
  Input::AdvanceFrame();
  Input::InjectTouch(3, TouchPhase::Canceled, {400, 400});
  Input::AdvanceFrame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
  EXPECT_EQ(Input::GetTouch(0).position, Vec2(50, 50));
}

// Keys pressed together before one frame, and the axis value they should give.
struct AxisCase {
  std::vector<SDL_Scancode> held;
  float expected;
};

// Each direction has an arrow and a letter key. Two keys for the same direction still give -1, not
// -2, and opposite ones cancel to 0, even when an arrow meets a letter.
TEST_F(InputTest, HorizontalAxisFromKeys) {
  const std::vector<AxisCase> cases = {
      {{}, 0},
      {{SDL_SCANCODE_LEFT}, -1},
      {{SDL_SCANCODE_A}, -1},
      {{SDL_SCANCODE_RIGHT}, 1},
      {{SDL_SCANCODE_D}, 1},
      {{SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}, 0},
      {{SDL_SCANCODE_A, SDL_SCANCODE_RIGHT}, 0},
      {{SDL_SCANCODE_LEFT, SDL_SCANCODE_A}, -1},
      {{SDL_SCANCODE_W, SDL_SCANCODE_UP}, 0},
  };
  for (const AxisCase& c : cases) {
    // Drops keys and pending events of the case before, so cases cannot affect each other.
    Input::Reset();
    for (SDL_Scancode sc : c.held) Key(sc, true);
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0) << "before the frame boundary";
    Input::AdvanceFrame();
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), c.expected)
        << "case with " << c.held.size() << " keys";
    // Up and W are the other axis; they never steer.
    const bool up = c.held.size() == 2 && c.held[0] == SDL_SCANCODE_W;
    // Only the W and Up case expects 1 here: both keys push the same way and still count once.
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), up ? 1 : 0);
    EXPECT_EQ(Input::GetAxisRaw("Jump"), 0) << "unknown axes read 0";
    // Releasing the keys must bring the axis back to 0 at the next frame boundary.
    for (SDL_Scancode sc : c.held) Key(sc, false);
    Input::AdvanceFrame();
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0);
  }
}

TEST_F(InputTest, StickDeadZoneDpadAndInjectedAxis) {
  // Sends one stick position and runs a whole frame, so the value returned already includes it.
  auto stick = [](int16_t value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    e.caxis.value = value;
    Input::HandleEvent(e);
    Input::AdvanceFrame();
    return Input::GetAxisRaw("Horizontal");
  };
  EXPECT_EQ(stick(3000), 0.0f) << "inside the dead zone";
  // Past the dead zone the value is not stretched: half deflection, 16384, still reads about 0.5.
  EXPECT_NEAR(stick(16384), 0.5f, 1e-3);
  // The negative end of a 16-bit axis is one step longer than the positive end, yet must still
  // read -1.
  EXPECT_NEAR(stick(-32768), -1.0f, 1e-6);
  EXPECT_EQ(stick(0), 0.0f);

  SDL_Event pad{};
  pad.type = SDL_CONTROLLERBUTTONDOWN;
  pad.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
  Input::HandleEvent(pad);
  Input::AdvanceFrame();
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f);
  // The same event is sent again with only its type changed, so press and release name the same
  // button.
  pad.type = SDL_CONTROLLERBUTTONUP;
  Input::HandleEvent(pad);
  Input::AdvanceFrame();
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.0f);

  Input::InjectAxis("Horizontal", -0.75f);
  // Two frames with no new injection show that the value is kept, not used up by the first frame.
  Input::AdvanceFrame();
  Input::AdvanceFrame();
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), -0.75f) << "an injected value holds";
  // Injected values are clamped as well: 5 reads as 1.
  Input::InjectAxis("Horizontal", 5.0f);
  Input::AdvanceFrame();
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f);
  // An injected value holds until replaced, so a caller that wants the axis at rest must inject 0.
  Input::InjectAxis("Horizontal", 0.0f);
  Input::AdvanceFrame();
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.0f);
}

// The car's pedals: "Vertical" (down is the foot brake) and "Handbrake".
TEST_F(InputTest, VerticalAndHandbrakeFromKeysPadTriggerAndInjection) {
  // Both axes are checked for each set of keys, so a key that leaks into the other axis is caught.
  // S with Space must give -1 and 1 together.
  struct KeyCase {
    std::vector<SDL_Scancode> held;
    float vertical, handbrake;
  };
  const std::vector<KeyCase> keys = {
      {{SDL_SCANCODE_DOWN}, -1, 0}, {{SDL_SCANCODE_S}, -1, 0},
      {{SDL_SCANCODE_UP}, 1, 0},    {{SDL_SCANCODE_W, SDL_SCANCODE_S}, 0, 0},
      {{SDL_SCANCODE_SPACE}, 0, 1}, {{SDL_SCANCODE_S, SDL_SCANCODE_SPACE}, -1, 1},
  };
  for (const KeyCase& c : keys) {
    Input::Reset();
    for (SDL_Scancode sc : c.held) Key(sc, true);
    Input::AdvanceFrame();
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), c.vertical) << c.held.size();
    EXPECT_EQ(Input::GetAxisRaw("Handbrake"), c.handbrake) << c.held.size();
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0);
  }
  Input::Reset();

  // Builds a zeroed event, lets fill set the fields that belong to its type, then runs one frame.
  // SDL_Event is a union, so fill must write only the member that matches type.
  auto event = [](uint32_t type, auto fill) {
    SDL_Event e{};
    e.type = type;
    fill(e);
    Input::HandleEvent(e);
    Input::AdvanceFrame();
  };
  // Returns Vertical, because the left trigger acts on that axis and has none of its own.
  auto trigger = [&](int16_t value) {
    event(SDL_CONTROLLERAXISMOTION, [value](SDL_Event& e) {
      e.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERLEFT;
      e.caxis.value = value;
    });
    return Input::GetAxisRaw("Vertical");
  };
  // A trigger runs from 0 to 32767 and pulls Vertical down: 16384 reads about -0.5, the full pull
  // -1.
  EXPECT_NEAR(trigger(16384), -0.5f, 1e-3) << "the trigger is a brake pedal";
  EXPECT_NEAR(trigger(32767), -1.0f, 1e-6);
  // Back at rest here, so the D-pad alone accounts for the -1 checked next.
  EXPECT_EQ(trigger(0), 0.0f);
  auto button = [&](uint8_t b, bool down) {
    event(down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP,
          [b](SDL_Event& e) { e.cbutton.button = b; });
  };
  button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  EXPECT_EQ(Input::GetAxisRaw("Vertical"), -1.0f);
  button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
  // A stays down from here on; together with the full trigger pull it gives the focus loss below
  // two pad controls to release.
  button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(Input::GetAxisRaw("Handbrake"), 1.0f);
  EXPECT_EQ(Input::GetAxisRaw("Vertical"), 0.0f);
  // Leaving the window lets go of the pad too.
  trigger(32767);
  event(SDL_WINDOWEVENT, [](SDL_Event& e) { e.window.event = SDL_WINDOWEVENT_FOCUS_LOST; });
  EXPECT_EQ(Input::GetAxisRaw("Handbrake"), 0.0f);
  EXPECT_EQ(Input::GetAxisRaw("Vertical"), 0.0f);

  // Replays and the bot inject both; the handbrake never goes below 0.
  Input::InjectAxis("Vertical", -0.4f);
  // Handbrake runs from 0 to 1, unlike the two-way axes, so -3 is clamped to 0 and not to -1.
  Input::InjectAxis("Handbrake", -3);
  Input::AdvanceFrame();
  EXPECT_EQ(Input::GetAxisRaw("Vertical"), -0.4f);
  EXPECT_EQ(Input::GetAxisRaw("Handbrake"), 0.0f);
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.0f) << "each axis holds its own value";
  Input::InjectAxis("Handbrake", 0.5f);
  Input::AdvanceFrame();
  EXPECT_EQ(Input::GetAxisRaw("Handbrake"), 0.5f);
}

TEST_F(InputTest, KeyDownIsReportedInOneFrameAndRepeatsAreIgnored) {
  Key(SDL_SCANCODE_ESCAPE, true);
  Input::AdvanceFrame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
  // The system sends repeats while a key is held. They must not count as new presses, but the key
  // still reads as held.
  Key(SDL_SCANCODE_ESCAPE, true, /*repeat=*/true);
  Input::AdvanceFrame();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
  Key(SDL_SCANCODE_ESCAPE, false);
  Input::AdvanceFrame();
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
  EXPECT_FALSE(Input::GetKey(KeyCode::Escape));

  // A press and release between two frames still reads as one press.
  Input::InjectKey(KeyCode::P, true);
  // Both edges fall in one frame, so GetKeyDown is true while GetKey is already false. Code that
  // polls only GetKey would miss such a press.
  Input::InjectKey(KeyCode::P, false);
  Input::AdvanceFrame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::P));
  EXPECT_FALSE(Input::GetKey(KeyCode::P));

  EXPECT_EQ(Input::KeyFromName("F11"), KeyCode::F11);
  EXPECT_STREQ(Input::KeyName(KeyCode::Alpha1), "Alpha1");
  // An unknown name gives None, which a caller can test for.
  EXPECT_EQ(Input::KeyFromName("NoSuchKey"), KeyCode::None);
}

TEST_F(InputTest, LosingFocusReleasesKeysAndCancelsTouches) {
  Key(SDL_SCANCODE_LEFT, true);
  MouseButton(SDL_MOUSEBUTTONDOWN, 10, 10);
  // Two frames take the touch past Began, so the focus loss meets a resting finger and a key that
  // is already held.
  Input::AdvanceFrame();
  Input::AdvanceFrame();
  ASSERT_EQ(Input::GetAxisRaw("Horizontal"), -1.0f);

  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // No key-up or button-up event is sent: losing focus alone must release what is held, as the
  // real releases may go to another window.
  Input::HandleEvent(e);
  Input::AdvanceFrame();
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.0f);
  // The forced release still shows as a key-up edge, so code waiting for one is not left hanging.
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Left));
  ASSERT_EQ(Input::touchCount(), 1);
  // The mouse finger reads Canceled and not Ended, so it can be told from a real lift, and like
  // Ended it stays listed for just one frame.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
  Input::AdvanceFrame();
  EXPECT_EQ(Input::touchCount(), 0);
}

}  // namespace
}  // namespace swathe
