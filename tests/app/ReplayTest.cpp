/*
 * Checks the text form of a replay in both directions: ParseReplay turns text into a script of
 * events, and FormatReplayEvent and FormatReplay turn events and scripts back into text. Most
 * tests parse a text, write the result out, parse that again and compare the two scripts, so
 * reader and writer are held to one format. A text that cannot be used gives no script and fills
 * the error string with the file name, the line and the reason. The parser gets its text and file
 * name as arguments, so no replay file is needed on disk.
 */
#include <gtest/gtest.h>

#include "app/Replay.hpp"

namespace swathe {
namespace {

TEST(Replay, ParsesEveryEventKindAndRoundTrips) {
  const std::string text = R"(swathe-replay 1
seed 42
# start, slide, steer, stop
0 tap ButtonStartGame
12 touch down 0 640 360
13 touch move 0 600.5 360
40 touch up 0 600.5 360
50 axis Horizontal -1
60 key Left down
61 key Left up
900 end
)";
  std::string error;
  auto script = ParseReplay(text, "r.txt", error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->seed, 42u);
  EXPECT_FALSE(script->vehicle) << "no vehicle line: the player's own choice";
  EXPECT_EQ(script->endFrame, 900);
  // The nine lines after the seed give seven events: the # line is skipped, and the end line sets
  // endFrame instead of joining the list.
  ASSERT_EQ(script->events.size(), 7u);
  EXPECT_EQ(script->events[0].kind, ReplayEvent::Tap);
  EXPECT_EQ(script->events[0].name, "ButtonStartGame");
  EXPECT_EQ(script->events[2].kind, ReplayEvent::TouchMove);
  EXPECT_FLOAT_EQ(script->events[2].position.x, 600.5f);
  EXPECT_EQ(script->events[4].kind, ReplayEvent::Axis);
  EXPECT_FLOAT_EQ(script->events[4].value, -1);
  EXPECT_EQ(script->events[6].kind, ReplayEvent::KeyUp);
  // What the recorder writes reads back the same.
  std::string again = "swathe-replay 1\nseed 42\n";
  // FormatReplayEvent writes one event without its newline or any header, so both are added here.
  // The end line is left out, which is why only the events are compared below.
  for (const ReplayEvent& e : script->events) again += FormatReplayEvent(e) + "\n";
  auto back = ParseReplay(again, "again.txt", error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->events.size(), script->events.size());
  for (size_t i = 0; i < back->events.size(); ++i) {
    EXPECT_EQ(back->events[i].frame, script->events[i].frame);
    EXPECT_EQ(back->events[i].kind, script->events[i].kind);
    // Compared exactly, not nearly: a replay must give back the very number that was recorded,
    // such as 600.5.
    EXPECT_EQ(back->events[i].position, script->events[i].position);
    EXPECT_EQ(back->events[i].value, script->events[i].value);
  }
}

TEST(Replay, TheVehicleLineAndThePedalAxesRead) {
  std::string error;
  auto script = ParseReplay(
      "swathe-replay 1\nseed 3\nvehicle wheeled\n5 axis Vertical -0.5\n6 axis Handbrake 1\n",
      "r.txt", error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->vehicle, PlayerVehicle::Wheeled);
  ASSERT_EQ(script->events.size(), 2u);
  EXPECT_EQ(script->events[0].name, "Vertical");
  EXPECT_FLOAT_EQ(script->events[0].value, -0.5f);
  // A whole number is written without a decimal point, so 1 comes back as "1" and not "1.0".
  EXPECT_EQ(FormatReplayEvent(script->events[1]), "6 axis Handbrake 1");
}

TEST(Replay, TheTrackLineReadsAndIsWrittenBack) {
  const TrackId track{31337, GameType::TypeSunflower};
  std::string error;
  auto script = ParseReplay(
      "swathe-replay 1\nseed 3\ntrack " + EncodeTrack(track) + "\n0 tap ButtonStartGame\n", "r.txt",
      error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->track, track);
  // FormatReplay writes the whole script, header lines included, so the track has to survive the
  // trip through text.
  auto back = ParseReplay(FormatReplay(*script), "again.txt", error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->track, track);
  // Without a track line the field stays unset, which keeps "no track given" apart from any real
  // track.
  auto none = ParseReplay("swathe-replay 1\nseed 3\n", "r.txt", error);
  ASSERT_TRUE(none) << error;
  EXPECT_FALSE(none->track);
}

TEST(Replay, BadLinesNameTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "r.txt:1: expected \"swathe-replay 1\""},
      {"swathe-replay 2\n", "r.txt:1: unsupported replay version 2"},
      {"swathe-replay 1\nseed -4\n", "r.txt:2: expected \"seed N\""},
      {"swathe-replay 1\nten tap X\n", "r.txt:2: expected a frame number"},
      {"swathe-replay 1\n5 tap A\n4 tap B\n", "r.txt:3: frames must not go back in time"},
      {"swathe-replay 1\n1 touch press 0 1 2\n", "r.txt:2: a touch is down, move or up"},
      {"swathe-replay 1\n1 touch down 0 1\n", "r.txt:2: expected \"<frame> touch"},
      {"swathe-replay 1\n1 axis Horizontal 3\n", "r.txt:2: expected \"<frame> axis"},
      {"swathe-replay 1\n1 key Banana down\n", "r.txt:2: no key named Banana"},
      {"swathe-replay 1\n1 jump\n", "r.txt:2: unknown event \"jump\""},
      {"swathe-replay 1\nvehicle tank\n", "r.txt:2: expected \"vehicle cutter\" or"},
      {"swathe-replay 1\nvehicle\n", "r.txt:2: expected \"vehicle cutter\" or"},
      {"swathe-replay 1\ntrack ZZZZZZ\n", "r.txt:2: expected \"track CODE\" with a six-letter"},
      {"swathe-replay 1\ntrack\n", "r.txt:2: expected \"track CODE\""},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(ParseReplay(text, "r.txt", error)) << text;
    // Only the start of the message is compared, so the table can stop before the longer usage
    // text.
    EXPECT_EQ(error.rfind(message, 0), 0u) << error;
  }
  // Control bytes in a name (a NUL cuts it short for everything that reads it
  // as a C string) are refused, naming the byte, not the garbled name.
  using namespace std::string_literals;
  // The texts are std::string with the s suffix because a plain C string would end at the NUL and
  // the parser would never see what follows it. The last case puts the NUL after a number, so the
  // rule covers more than names.
  const std::pair<std::string, const char*> controls[] = {
      {"swathe-replay 1\n0 tap ButtonStartGame\0junk\n"s,
       "r.txt:2: a control character (byte 0x00)"},
      {"swathe-replay 1\n0 axis Hori\x01zontal 1\n"s, "r.txt:2: a control character (byte 0x01)"},
      {"swathe-replay 1\n0 key Left\x7f down\n"s, "r.txt:2: a control character (byte 0x7f)"},
      {"swathe-replay 1\nseed 4\0\n"s, "r.txt:2: a control character (byte 0x00)"},
  };
  for (const auto& [text, message] : controls) {
    std::string error;
    EXPECT_FALSE(ParseReplay(text, "r.txt", error)) << text;
    // The whole message is compared here, so a garbled name added anywhere in it would fail the
    // test.
    EXPECT_EQ(error, std::string(message) + " in the text; a replay is plain text");
  }
  // Tabs and carriage returns are only spaces.
  std::string error;
  auto script = ParseReplay("swathe-replay 1\r\n0\ttap\tButtonStartGame\r\n", "r.txt", error);
  ASSERT_TRUE(script) << error;
  // The exact name shows that the carriage return before the newline was not taken as part of it.
  // If there were no events, at() would throw rather than read past the end.
  EXPECT_EQ(script->events.at(0).name, "ButtonStartGame");
}

// A whole script written out reads back the same, its end line included,
// wherever that falls among the events.
TEST(Replay, AWrittenScriptReadsBackTheSame) {
  // The end line is tried after all events, before all of them, between two events of the same
  // frame, as the only line after the seed, and not at all. The seed 9223372036854775807 is the
  // largest signed 64-bit value, which would lose digits if it went through a floating-point
  // number.
  const char* texts[] = {
      "swathe-replay 1\nseed 42\n0 tap ButtonStartGame\n12 touch down 3 640.25 -1\n"
      "50 axis Horizontal -0.5\n60 key Left down\n61 key Left up\n900 end\n",
      "swathe-replay 1\n5 end\n7 tap ButtonReStart\n9 axis Horizontal 1\n",  // events after the end
      "swathe-replay 1\n5 tap A\n5 end\n5 tap B\n",
      "swathe-replay 1\nseed 9223372036854775807\n0 end\n",
      "swathe-replay 1\n3 tap A\n",  // no end
  };
  for (const char* text : texts) {
    std::string error;
    auto script = ParseReplay(text, "r.txt", error);
    ASSERT_TRUE(script) << error;
    const std::string again = FormatReplay(*script);
    auto back = ParseReplay(again, "again.txt", error);
    ASSERT_TRUE(back) << error << "\n" << again;
    EXPECT_EQ(back->seed, script->seed);
    // For the text without an end line this compares the value that stands for "no end", so the
    // writer must not make one up.
    EXPECT_EQ(back->endFrame, script->endFrame) << again;
    ASSERT_EQ(back->events.size(), script->events.size()) << again;
    // Every field is compared whatever the kind of event, so fields a kind does not use must also
    // come back with the same defaults.
    for (size_t i = 0; i < back->events.size(); ++i) {
      const ReplayEvent& a = script->events[i];
      const ReplayEvent& b = back->events[i];
      EXPECT_EQ(b.frame, a.frame);
      EXPECT_EQ(b.kind, a.kind);
      EXPECT_EQ(b.finger, a.finger);
      EXPECT_EQ(b.position, a.position);
      EXPECT_EQ(b.name, a.name);
      EXPECT_EQ(b.value, a.value);
    }
  }
}

}  // namespace
}  // namespace swathe
