/*
 * Checks how the program's arguments become an Options, or an error text when they are refused.
 * Tables of argument lists go straight to ParseCommandLine within the test process, first for what
 * is accepted and what the message says, then for the values it stores. A second table follows the
 * two length flags on through FrameLimit, which turns them into a count of frames. The last test
 * starts the built binary through a shell instead, to see the exit code, the text on stderr and
 * whether a log file appeared.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "RaceToolsFixture.hpp"
#include "app/App.hpp"

namespace swathe {
namespace {

// One argument list and its expected outcome. The program's name comes first, as in argv, so a
// flag under test starts at index 1; errorPart is a fragment to find in the message, not the whole
// of it.
struct ArgCase {
  std::vector<const char*> args;
  bool ok;
  const char* errorPart;  // for failures
};

TEST(CommandLine, FlagsAndBadValues) {
  // Limits are tried from both sides: 60000000 frames pass and 60000001 do not. The seed
  // 9223372036854775808 is one more than a signed 64-bit integer holds, so it has to be refused
  // rather than wrap to a negative number. "nan" has its own row because it compares false with
  // both ends of a range, and a plain "below or above" test would let it through.
  const ArgCase cases[] = {
      {{"swathe"}, true, ""},
      {{"swathe", "--headless", "--frames", "10", "--seed", "7", "--data-dir", "/tmp/x"}, true, ""},
      {{"swathe", "--screenshot", "a.png", "--frames", "3"}, true, ""},
      {{"swathe", "--headless", "--seconds", "2.5"}, true, ""},
      {{"swathe", "--bogus"}, false, "unknown option \"--bogus\""},
      {{"swathe", "--frames"}, false, "--frames needs a value"},
      {{"swathe", "--frames", "ten"}, false, "whole number"},
      {{"swathe", "--frames", "0"}, false, "whole number"},
      {{"swathe", "--frames", "12x"}, false, "whole number"},
      {{"swathe", "--seed", "-1"}, false, "--seed"},
      {{"swathe", "--seconds", "-3"}, false, "--seconds needs a number"},
      {{"swathe", "--seconds", "nan"}, false, "from 0.001 to 1000000"},
      // Out of range, each message gives the range.
      {{"swathe", "--seconds", "1e300"}, false, "--seconds needs a number from 0.001 to 1000000"},
      {{"swathe", "--seconds", "1e-12"}, false, "from 0.001 to 1000000, not \"1e-12\""},
      {{"swathe", "--seconds", "inf"}, false, "from 0.001 to 1000000"},
      {{"swathe", "--frames", "60000001"},
       false,
       "--frames needs a whole number from 1 to 60000000, not \"60000001\""},
      {{"swathe", "--frames", "99999999999999999999"}, false, "from 1 to 60000000"},
      {{"swathe", "--seed", "9223372036854775808"}, false, "from 0 to 9223372036854775807"},
      {{"swathe", "--races", "0"}, false, "--races needs a whole number from 1 to 100000"},
      {{"swathe", "--races", "100001"}, false, "from 1 to 100000"},
      {{"swathe", "--frames", "60000000"}, true, ""},
      {{"swathe", "--seconds", "0.001"}, true, ""},
      {{"swathe", "--seconds", "1000000"}, true, ""},
      {{"swathe", "--headless", "--frames", "5", "--seconds", "1"}, false, "not both"},
      {{"swathe", "--headless", "--screenshot", "a.png"}, false, "cannot be combined"},
      {{"swathe", "--msaa", "4"}, true, ""},
      {{"swathe", "--msaa", "0"}, true, ""},
      {{"swathe", "--msaa", "3"},
       false,
       "--msaa needs 0 (off) or 2, 4, 8 or 16 samples, not \"3\""},
      {{"swathe", "--msaa", "32"}, false, "not \"32\""},
      {{"swathe", "--msaa", "-2"}, false, "--msaa needs"},
      {{"swathe", "--msaa"}, false, "--msaa needs a value"},
      {{"swathe", "--render-scale", "50"}, true, ""},
      {{"swathe", "--render-scale", "100"}, true, ""},
      {{"swathe", "--render-scale", "49"},
       false,
       "--render-scale needs a whole percent from 50 to 100, not \"49\""},
      {{"swathe", "--render-scale", "101"}, false, "not \"101\""},
      {{"swathe", "--render-scale", "75%"}, false, "--render-scale needs a whole percent"},
      {{"swathe", "--render-scale", "0.5"}, false, "--render-scale needs"},
      {{"swathe", "--render-scale"}, false, "--render-scale needs a value"},
      {{"swathe", "--vehicle", "wheeled"}, true, ""},
      {{"swathe", "--vehicle", "cutter"}, true, ""},
      {{"swathe", "--vehicle", "Wheeled"},
       false,
       "--vehicle needs cutter or wheeled, not \"Wheeled\""},
      {{"swathe", "--vehicle", ""}, false, "--vehicle needs cutter or wheeled, not \"\""},
      {{"swathe", "--vehicle"}, false, "--vehicle needs a value"},
      {{"swathe", "--track", "ZZZZZZ"}, false, "--track needs a track code of six letters"},
      {{"swathe", "--track", "abc"}, false, "as the game shows it, not \"abc\""},
      {{"swathe", "--track", ""}, false, "--track needs a track code"},
      {{"swathe", "--track"}, false, "--track needs a value"},
  };
  for (const ArgCase& c : cases) {
    Options o;
    std::string error;
    // The vector has no null pointer after its last entry, unlike a real argv, so the parser has
    // to stop by the count. The rows that end in a bare flag, such as "--frames", depend on this.
    const bool ok = ParseCommandLine(static_cast<int>(c.args.size()), c.args.data(), o, error);
    EXPECT_EQ(ok, c.ok) << c.args.back() << " " << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
  }
  // From here the stored values are checked. The counts passed with these arrays are written by
  // hand and must match their lengths: too low drops arguments, too high reads past the end.
  Options o;
  std::string error;
  const char* args[] = {"swathe", "--headless", "--frames", "10", "--seed", "7"};
  ASSERT_TRUE(ParseCommandLine(6, args, o, error));
  EXPECT_EQ(o.mode, RunMode::Headless);
  EXPECT_EQ(o.frames, 10);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_FALSE(o.sound) << "a headless run opens no sound device";
  Options window;
  const char* plain[] = {"swathe"};
  ASSERT_TRUE(ParseCommandLine(1, plain, window, error));
  EXPECT_TRUE(window.sound);
  EXPECT_FALSE(window.msaa) << "no flag: the stored setting (off unless chosen)";
  EXPECT_FALSE(window.renderScale);
  const char* msaa[] = {"swathe", "--msaa", "8", "--render-scale", "60"};
  ASSERT_TRUE(ParseCommandLine(5, msaa, window, error));
  EXPECT_EQ(window.msaa, 8);
  EXPECT_EQ(window.renderScale, 60);
  // The code is made by EncodeTrack, so this is a round trip: track 9 must come back equal. The
  // string has to outlive the parse, as the argument array holds only a pointer into it.
  const std::string code = EncodeTrack({9, GameType::TypeRice});
  const char* track[] = {"swathe", "--track", code.c_str()};
  ASSERT_TRUE(ParseCommandLine(3, track, window, error)) << error;
  EXPECT_EQ(window.track, (TrackId{9, GameType::TypeRice}));
  const char* shot[] = {"swathe", "--screenshot", "out.png"};
  // This o has already been through a --headless parse, yet --screenshot is accepted: the two
  // clash within one argument list, not with what an earlier parse left behind.
  ASSERT_TRUE(ParseCommandLine(3, shot, o, error));
  EXPECT_EQ(o.mode, RunMode::Screenshot);
  EXPECT_EQ(o.screenshot, "out.png");
  EXPECT_FALSE(o.vehicle) << "no flag: the stored setting";
  const char* car[] = {"swathe", "--headless", "--vehicle", "wheeled"};
  ASSERT_TRUE(ParseCommandLine(4, car, o, error));
  EXPECT_EQ(o.vehicle, PlayerVehicle::Wheeled);
  EXPECT_FALSE(o.watch) << "no watching unless asked for";
  const char* watch[] = {"swathe", "--headless", "--watch"};
  ASSERT_TRUE(ParseCommandLine(3, watch, o, error));
  EXPECT_TRUE(o.watch);
  EXPECT_NE(UsageText().find("--watch"), std::string::npos);
}

TEST(CommandLine, FramesAndSecondsLimitEveryMode) {
  struct Case {
    std::vector<const char*> args;
    int64_t frames;
  };
  // Seconds become frames at 60 to the second, rounded up: 2.5 gives 150, while 0.01 is 0.6 of a
  // frame and gives 1. The longest time, 1000000 seconds, gives 60000000, the same as the highest
  // --frames value. With neither flag, the -1 passed to FrameLimit comes back.
  const Case cases[] = {
      {{"swathe"}, -1},  // the window runs until it is closed
      {{"swathe", "--frames", "7"}, 7},
      {{"swathe", "--seconds", "2.5"}, 150},
      {{"swathe", "--headless", "--seconds", "0.01"}, 1},  // a part of a frame is a frame
      {{"swathe", "--headless", "--seconds", "0.001"}, 1},
      {{"swathe", "--headless", "--seconds", "1000000"}, 60000000},
      {{"swathe", "--screenshot", "a.png", "--seconds", "1"}, 60},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(static_cast<int>(c.args.size()), c.args.data(), o, error))
        << error;
    EXPECT_EQ(o.FrameLimit(-1), c.frames) << c.args.back();
  }
}

TEST_F(RaceToolsTest, ABadTrackCodeStopsTheGameWithExitCode2AndSaysWhichFlag) {
  // The single quotes keep paths with spaces in one piece. NOCODE has six letters, so its length
  // alone is not what gets it refused.
  const std::string command = "'" + std::string(SWATHE_BINARY) +
                              "' --headless --frames 1 --track NOCODE --data-dir '" +
                              (dir / "data").string() + "' 2> '" + (dir / "err.txt").string() + "'";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code; WEXITSTATUS means something only once
  // WIFEXITED holds.
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(ReadAll(dir / "err.txt").find("--track needs a track code of six letters"),
            std::string::npos)
      << ReadAll(dir / "err.txt");
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "swathe.log")) << "the game started";
}

}  // namespace
}  // namespace swathe
