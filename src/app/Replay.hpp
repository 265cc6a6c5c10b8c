// Replay files: the seed and the input of a run, frame by frame, as text.
//
//   swathe-replay 1                  first line: the format and its version
//   seed 42                          the random seed of the run
//   vehicle wheeled                  optional: the vehicle (cutter or wheeled) it drove
//   track FOHXHL                     optional: the track code its first race started on
//   # a comment; blank lines are ignored
//   0 tap ButtonStartGame            from frame 0, tap the button bound to that handler
//   12 touch down 0 640 360          finger 0 touches the screen at (640, 360) pixels
//   13 touch move 0 600 360
//   40 touch up 0 600 360
//   50 axis Horizontal -1            from frame 50 on the axis reads -1 (0 releases it)
//   60 key Left down                 a key by name (see KeyCode), down or up
//   900 end                          the run stops before this frame
//
// Words are plain text: a control character in one (a NUL byte, say) fails
// its line. Frames count from 0, the first frame of the run; events apply just before
// their frame, in file order, and must not go back in time. A tap does what a
// finger would: it lands on the first frame its button is shown and on top
// (the menu is ready about a second after launch, once the loading cover is
// gone), waits up to 300 frames for that, and is then dropped with a warning
// in the log saying what was in the way. The runner writes this format with
// --record (a tap on the frame it landed) and plays it back with --replay; by
// hand it scripts a race.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/PlayerVehicle.hpp"
#include "platform/base/Math.hpp"
#include "track/TrackCode.hpp"

namespace swathe {

struct ReplayEvent {
  enum Kind { TouchDown, TouchMove, TouchUp, Axis, KeyDown, KeyUp, Tap };
  int64_t frame = 0;
  Kind kind = Tap;
  int finger = 0;
  Vec2 position{0, 0};
  std::string name;  // axis, key or handler name
  float value = 0;   // axis value
};

struct ReplayScript {
  uint64_t seed = 0;
  std::optional<PlayerVehicle> vehicle;  // "vehicle cutter|wheeled": the run's vehicle
  std::optional<TrackId> track;          // "track CODE": the first race's track
  std::vector<ReplayEvent> events;
  int64_t endFrame = -1;  // -1: no end given
};

// Parses a replay; on error returns none and a message naming the line.
std::optional<ReplayScript> ParseReplay(const std::string& text, const std::string& file,
                                        std::string& error);
// One event as its line (without the newline), as the recorder writes it.
std::string FormatReplayEvent(const ReplayEvent& e);
// A whole script as text that parses back to the same script.
std::string FormatReplay(const ReplayScript& script);

}  // namespace swathe
