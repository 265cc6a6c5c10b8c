/*
 * Turns the program's arguments into an Options value and holds the texts for the help and version
 * options. ParseCommandLine walks the arguments once and checks each value by number range, by
 * name or for being empty. After the loop it settles the run mode and refuses options that exclude
 * each other, which it can only judge once all arguments are read. The first problem ends the
 * parse with a message in error. Options::FrameLimit turns the accepted --frames or --seconds into
 * a single count of frames.
 */
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "app/App.hpp"

namespace swathe {
namespace {

// Takes the whole text or nothing: from_chars stops at the first character that is no digit, so
// "12x" leaves p short of the end and is refused, as are an empty text, a leading space or plus
// sign, and a number too large for 64 bits. On failure out keeps its old value.
bool ParseInt(std::string_view text, int64_t min, int64_t max, int64_t& out) {
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v < min || v > max) return false;
  out = v;
  return true;
}

bool ParseNumber(std::string_view text, double min, double max, double& out) {
  // std::from_chars for double is missing on older toolchains; strtod on a copy.
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // An empty text needs its own test, because strtod then leaves end at the start, which is also
  // the end. The isfinite test catches "nan", which would slip through both range comparisons
  // since each is false for it, and "1e999", which overflows to infinity.
  if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v) || v < min || v > max)
    return false;
  out = v;
  return true;
}

// Longer runs than this are a typing mistake, and a frame count this size stays
// far from overflowing anything that counts frames or game seconds.
constexpr int64_t kMaxFrames = 60'000'000;         // about eleven and a half days
// Comes to 1000000 seconds. FrameLimit multiplies by the same 60, so the longest run given in
// seconds ends at kMaxFrames too.
constexpr double kMaxSeconds = kMaxFrames / 60.0;  // the same span in seconds
constexpr double kMinSeconds = 0.001;              // a part of a frame still runs one frame
constexpr int64_t kMaxRaces = 100000;
constexpr int64_t kMaxMsaa = 16;
constexpr int64_t kMinRenderScale = 50;

}  // namespace

// The limits in this text are typed out by hand, so a change to kMaxMsaa, kMinRenderScale or the
// default of an option has to be made here as well.
std::string UsageText() {
  return "usage: swathe [options]\n"
         "\n"
         "With no options, opens the game in a window.\n"
         "\n"
         "  --headless            run without a window; the log goes to stdout\n"
         "  --frames N            stop after N frames\n"
         "  --seconds S           stop after S seconds at 60 frames per second\n"
         "  --screenshot FILE     render frames offscreen and write FILE (PNG)\n"
         "  --seed N              seed of the random source (default: a fresh one in\n"
         "                        the window, logged; 0 headless and for screenshots)\n"
         "  --track CODE          start on the track of a track code (six letters, shown\n"
         "                        on the pause and end panels and in each report line)\n"
         "  --data-dir DIR        where progress and the log are kept\n"
         "                        (default $XDG_DATA_HOME/swathe or ~/.local/share/swathe)\n"
         "  --assets DIR          load the game data from DIR instead of the built-in assets\n"
         "  --watch               read edited templates and scene files again while the game\n"
         "                        runs; they take effect at the next reset (restart or the\n"
         "                        next race), a bad file's error is shown on screen\n"
         "  --autoplay            a bot plays the races (through the same input as a player)\n"
         "  --races N             with --autoplay: play N races, then stop (default 1)\n"
         "  --record FILE         write the seed and every frame's input to FILE\n"
         "  --replay FILE         play a recorded (or hand-written) input file back\n"
         "  --report FILE         write one JSON line per race end to FILE\n"
         "  --msaa N              multisampling of the scene this run: 0 (off) or 2, 4, 8,\n"
         "                        16 (default: the stored setting, off unless chosen)\n"
         "  --render-scale P      draw the scene at P percent of the window (50 to 100)\n"
         "                        and scale it up; the menus stay sharp (default: the\n"
         "                        stored setting, 100)\n"
         "  --vehicle NAME        drive the cutter or the wheeled car this run:\n"
         "                        cutter or wheeled (default: as chosen in the settings)\n"
         "  --help                print this text\n"
         "  --version             print the version\n"
         "\n"
         "Keys in the window: P or Esc pauses and resumes, F11 or Alt+Enter switches\n"
         "fullscreen; steer with the arrow keys, A/D, the mouse, a finger or a gamepad.\n"
         "The wheeled car brakes on the down arrow, S or the left trigger; space or the\n"
         "pad's south button is its handbrake.\n";
}

std::string VersionText() { return std::string("swathe ") + SWATHE_VERSION + "\n"; }

// A frame count wins over seconds, and otherwise is the answer when neither was given. Seconds
// round up to whole frames: 2.51 gives 150.6 and so 151, and 0.001 gives 0.06 and so 1. The tiny
// amount taken off first keeps a product that lands a hair above a whole number from costing an
// extra frame.
int64_t Options::FrameLimit(int64_t otherwise) const {
  if (frames > 0) return frames;
  if (seconds > 0)
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(seconds * 60.0 - 1e-9)));
  return otherwise;
}

// Works on a local copy that reaches out only at the very end, so a failed parse leaves the
// caller's options as they were. When an option is repeated, the last one counts.
bool ParseCommandLine(int argc, const char* const* argv, Options& out, std::string& error) {
  Options o;
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Fetches the argument after the option and moves i past it, so the loop does not read it as
    // an option. It is taken as it stands, even if it starts with dashes; arg still names the
    // option for the messages.
    auto value = [&](std::string_view& v) {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    std::string_view v;
    if (arg == "--help" || arg == "-h") {
      // Reading goes on after this, so a bad option later in the line is still an error, and a
      // later --version replaces the mode.
      o.mode = RunMode::Help;
    } else if (arg == "--version") {
      o.mode = RunMode::Version;
    } else if (arg == "--headless") {
      headless = true;
    } else if (arg == "--frames") {
      if (!value(v)) return false;
      if (!ParseInt(v, 1, kMaxFrames, o.frames)) {
        error =
            fmt::format("--frames needs a whole number from 1 to {}, not \"{}\"", kMaxFrames, v);
        return false;
      }
    } else if (arg == "--seconds") {
      if (!value(v)) return false;
      if (!ParseNumber(v, kMinSeconds, kMaxSeconds, o.seconds)) {
        error = fmt::format("--seconds needs a number from {} to {}, not \"{}\"", kMinSeconds,
                            kMaxSeconds, v);
        return false;
      }
    } else if (arg == "--seed") {
      if (!value(v)) return false;
      int64_t seed = 0;
      // Parsed as a signed number, which caps the seed at INT64_MAX and makes the cast below
      // lossless. seedGiven tells a typed 0 from no seed at all.
      if (!ParseInt(v, 0, INT64_MAX, seed)) {
        error = fmt::format("--seed needs a whole number from 0 to {}, not \"{}\"", INT64_MAX, v);
        return false;
      }
      o.seed = static_cast<uint64_t>(seed);
      o.seedGiven = true;
    } else if (arg == "--track") {
      if (!value(v)) return false;
      o.track = DecodeTrack(v);
      if (!o.track) {
        error = fmt::format(
            "--track needs a track code of six letters, as the game shows it, "
            "not \"{}\"",
            v);
        return false;
      }
    } else if (arg == "--data-dir") {
      if (!value(v)) return false;
      // An empty directory must be refused here, since Game::Boot reads an empty dataDir as a
      // request for the default one.
      if (v.empty()) {
        error = "--data-dir needs a directory";
        return false;
      }
      o.dataDir = std::string(v);
    } else if (arg == "--assets") {
      if (!value(v)) return false;
      if (v.empty()) {
        error = "--assets needs a directory";
        return false;
      }
      o.assetsDir = std::string(v);
    } else if (arg == "--watch") {
      o.watch = true;
    } else if (arg == "--autoplay") {
      o.autoplay = true;
    } else if (arg == "--races") {
      if (!value(v)) return false;
      int64_t races = 0;
      if (!ParseInt(v, 1, kMaxRaces, races)) {
        error = fmt::format("--races needs a whole number from 1 to {}, not \"{}\"", kMaxRaces, v);
        return false;
      }
      o.races = static_cast<int>(races);
    } else if (arg == "--record" || arg == "--replay" || arg == "--report") {
      if (!value(v)) return false;
      if (v.empty()) {
        error = std::string(arg) + " needs a file name";
        return false;
      }
      (arg == "--record" ? o.record : arg == "--replay" ? o.replay : o.report) = std::string(v);
    } else if (arg == "--msaa") {
      if (!value(v)) return false;
      int64_t samples = 0;
      // A power of two has a single bit set, so and-ing it with the number below gives 0: 8 & 7 is
      // 0, while 12 & 11 is 8 and is refused. Zero passes as well, which lets 0 mean off.
      if (!ParseInt(v, 0, kMaxMsaa, samples) || (samples & (samples - 1)) != 0) {
        error = fmt::format("--msaa needs 0 (off) or 2, 4, 8 or 16 samples, not \"{}\"", v);
        return false;
      }
      o.msaa = static_cast<int>(samples);
    } else if (arg == "--render-scale") {
      if (!value(v)) return false;
      int64_t percent = 0;
      if (!ParseInt(v, kMinRenderScale, 100, percent)) {
        error = fmt::format("--render-scale needs a whole percent from {} to 100, not \"{}\"",
                            kMinRenderScale, v);
        return false;
      }
      o.renderScale = static_cast<int>(percent);
    } else if (arg == "--vehicle") {
      if (!value(v)) return false;
      o.vehicle = PlayerVehicleFromName(v);
      if (!o.vehicle) {
        error = fmt::format("--vehicle needs cutter or wheeled, not \"{}\"", v);
        return false;
      }
    } else if (arg == "--screenshot") {
      if (!value(v)) return false;
      if (v.empty()) {
        error = "--screenshot needs a file name";
        return false;
      }
      o.screenshot = std::string(v);
    } else {
      // Arguments are compared whole, so "--frames=10" ends up here, as does a bare word.
      error = "unknown option \"" + std::string(arg) + "\"";
      return false;
    }
  }
  // Help and version keep their mode whatever else was asked for. Only a headless run switches the
  // sound off, and Game::Boot then neither opens the sound device nor makes the samples.
  if (o.mode == RunMode::Window) {
    if (!o.screenshot.empty() && headless) {
      error = "--screenshot and --headless cannot be combined";
      return false;
    }
    if (!o.screenshot.empty()) {
      o.mode = RunMode::Screenshot;
    } else if (headless) {
      o.mode = RunMode::Headless;
      o.sound = false;
    }
  }
  if (o.autoplay && !o.replay.empty()) {
    error = "--autoplay and --replay cannot be combined (a replay holds the bot's input)";
    return false;
  }
  // Both parsers accept only values above zero, so a positive value means the option was given.
  // Without this check FrameLimit would quietly ignore the seconds.
  if (o.frames > 0 && o.seconds > 0) {
    error = "give --frames or --seconds, not both";
    return false;
  }
  out = o;
  return true;
}

}  // namespace swathe
