/*
 * Turns replay text into a ReplayScript and back into text. ParseReplay walks the text once, line
 * by line: it strips the comment, splits the rest into words, then requires the header before it
 * accepts settings or timed events. The first bad line ends the parse with a message giving file
 * and line, and no partial script is returned. FormatReplay writes the header lines itself and
 * leaves each event to FormatReplayEvent, whose wording has to match what the parser accepts.
 */
#include "app/Replay.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <sstream>

#include "platform/input/Input.hpp"

namespace swathe {
namespace {

// The whole word must be the number: "12x" stops short of the end and fails, as does a value too
// big for 64 bits. A minus sign is accepted, so callers check the range themselves.
bool ToInt(const std::string& s, int64_t& out) {
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool ToFloat(const std::string& s, float& out) {
  char* end = nullptr;
  const float v = std::strtof(s.c_str(), &end);
  // An empty string needs its own test, because strtof then stops at the start, which is also the
  // end. The finite check refuses "inf" and "nan", which strtof would accept.
  if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

std::optional<ReplayScript> ParseReplay(const std::string& text, const std::string& file,
                                        std::string& error) {
  ReplayScript script;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  bool sawHeader = false;
  int64_t lastFrame = 0;
  // Reads lineNo by reference, so the message carries the line being parsed when it is called.
  auto fail = [&](const std::string& msg) {
    error = fmt::format("{}:{}: {}", file, lineNo, msg);
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream ls(line);
    std::vector<std::string> w;
    // Splitting on whitespace also drops a carriage return, so files with Windows line endings
    // parse the same.
    for (std::string word; ls >> word;) w.push_back(word);
    if (w.empty()) continue;
    // Plain text only: a name with a NUL or another control byte in it would
    // reach the log, the recording and the button lookup cut or garbled.
    for (const std::string& word : w)
      for (const char c : word)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
          return fail(
              fmt::format("a control character (byte {:#04x}) in the text; a replay is "
                          "plain text",
                          static_cast<unsigned char>(c)));
    if (!sawHeader) {
      if (w.size() != 2 || w[0] != "swathe-replay") return fail("expected \"swathe-replay 1\"");
      if (w[1] != "1") return fail("unsupported replay version " + w[1]);
      sawHeader = true;
      continue;
    }
    if (w[0] == "seed") {
      int64_t seed = 0;
      if (w.size() != 2 || !ToInt(w[1], seed) || seed < 0) return fail("expected \"seed N\"");
      script.seed = static_cast<uint64_t>(seed);
      continue;
    }
    if (w[0] == "vehicle") {
      // The assignment sits inside the condition: an unknown name leaves the optional empty, and
      // that is what fails the line.
      if (w.size() != 2 || !(script.vehicle = PlayerVehicleFromName(w[1])))
        return fail("expected \"vehicle cutter\" or \"vehicle wheeled\"");
      continue;
    }
    if (w[0] == "track") {
      if (w.size() != 2 || !(script.track = DecodeTrack(w[1])))
        return fail("expected \"track CODE\" with a six-letter track code");
      continue;
    }
    ReplayEvent e;
    if (!ToInt(w[0], e.frame) || e.frame < 0) return fail("expected a frame number, found " + w[0]);
    // Equal frames pass, so several events can share one: 5, 5, 9 is fine, but a following 8
    // fails. End lines count in this order too.
    if (e.frame < lastFrame) return fail("frames must not go back in time");
    lastFrame = e.frame;
    if (w.size() < 2) return fail("missing the event after the frame number");
    const std::string& what = w[1];
    if (what == "end") {
      if (w.size() != 2) return fail("\"end\" takes nothing after it");
      // The end is kept apart from the events and does not stop the parse; a later end line
      // replaces it.
      script.endFrame = e.frame;
      continue;
    }
    if (what == "touch") {
      int64_t finger = 0;
      // The finger is range-checked as 64 bits, before the cast to int below could cut it.
      if (w.size() != 6 || !ToInt(w[3], finger) || finger < 0 || finger > 9 ||
          !ToFloat(w[4], e.position.x) || !ToFloat(w[5], e.position.y))
        return fail("expected \"<frame> touch down|move|up <finger 0-9> <x> <y>\"");
      e.finger = static_cast<int>(finger);
      if (w[2] == "down")
        e.kind = ReplayEvent::TouchDown;
      else if (w[2] == "move")
        e.kind = ReplayEvent::TouchMove;
      else if (w[2] == "up")
        e.kind = ReplayEvent::TouchUp;
      else
        return fail("a touch is down, move or up, not " + w[2]);
    } else if (what == "axis") {
      if (w.size() != 4 || !ToFloat(w[3], e.value) || e.value < -1 || e.value > 1)
        return fail("expected \"<frame> axis <name> <value -1..1>\"");
      e.kind = ReplayEvent::Axis;
      e.name = w[2];
    } else if (what == "key") {
      if (w.size() != 4 || (w[3] != "down" && w[3] != "up"))
        return fail("expected \"<frame> key <name> down|up\"");
      // Key names are checked here, so a misspelt one fails at load; axis and handler names are
      // taken as written.
      if (Input::KeyFromName(w[2]) == KeyCode::None) return fail("no key named " + w[2]);
      e.kind = w[3] == "down" ? ReplayEvent::KeyDown : ReplayEvent::KeyUp;
      e.name = w[2];
    } else if (what == "tap") {
      if (w.size() != 3) return fail("expected \"<frame> tap <handler name>\"");
      e.kind = ReplayEvent::Tap;
      e.name = w[2];
    } else {
      return fail("unknown event \"" + what + "\"");
    }
    script.events.push_back(std::move(e));
  }
  if (!sawHeader) {
    lineNo = std::max(lineNo, 1);
    return fail("expected \"swathe-replay 1\"");
  }
  return script;
}

std::string FormatReplayEvent(const ReplayEvent& e) {
  switch (e.kind) {
    case ReplayEvent::TouchDown:
    case ReplayEvent::TouchMove:
    case ReplayEvent::TouchUp: {
      const char* verb = e.kind == ReplayEvent::TouchDown   ? "down"
                         : e.kind == ReplayEvent::TouchMove ? "move"
                                                            : "up";
      // fmt writes the shortest digits that read back as the same float, so positions survive the
      // trip through text.
      return fmt::format("{} touch {} {} {} {}", e.frame, verb, e.finger, e.position.x,
                         e.position.y);
    }
    case ReplayEvent::Axis:
      return fmt::format("{} axis {} {}", e.frame, e.name, e.value);
    case ReplayEvent::KeyDown:
      return fmt::format("{} key {} down", e.frame, e.name);
    case ReplayEvent::KeyUp:
      return fmt::format("{} key {} up", e.frame, e.name);
    case ReplayEvent::Tap:
      return fmt::format("{} tap {}", e.frame, e.name);
  }
  return "";
}

std::string FormatReplay(const ReplayScript& script) {
  std::string text = fmt::format("swathe-replay 1\nseed {}\n", script.seed);
  if (script.track) text += "track " + EncodeTrack(*script.track) + "\n";
  // A negative endFrame means no end line, so it counts as already written. With an end of 900, an
  // event at 900 goes before the end line and one at 901 after it, which keeps the frames in the
  // order ParseReplay demands.
  bool endWritten = script.endFrame < 0;
  for (const ReplayEvent& e : script.events) {
    // Frames never go back, so the end goes before the first event after it.
    if (!endWritten && e.frame > script.endFrame) {
      text += fmt::format("{} end\n", script.endFrame);
      endWritten = true;
    }
    text += FormatReplayEvent(e) + "\n";
  }
  // Reached when no event lies beyond the end, including a script with no events.
  if (!endWritten) text += fmt::format("{} end\n", script.endFrame);
  return text;
}

}  // namespace swathe
