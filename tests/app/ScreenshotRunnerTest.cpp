#include <gtest/gtest.h>

#include <cstdlib>

#include "RaceToolsFixture.hpp"

namespace swathe {
namespace {

// A screenshot of a replay stops at its end line as the headless run does.
// Run as its own process: the screenshot runner shuts SDL down at the end,
// which unloads GL drivers whose leaks the sanitizer could no longer name.
TEST_F(RaceToolsTest, AScreenshotStopsAtTheReplaysEndLine) {
  std::ofstream(dir / "script.replay") << "swathe-replay 1\nseed 3\n"
                                          "10 axis Horizontal 1\n"
                                          "40 end\n";
  const std::string command = "LSAN_OPTIONS=detect_leaks=0 '" + std::string(SWATHE_BINARY) +
                              "' --screenshot '" + (dir / "shot.png").string() +
                              "' --frames 120 --replay '" + (dir / "script.replay").string() +
                              "' --record '" + (dir / "again.replay").string() + "' --data-dir '" +
                              (dir / "data").string() + "' --assets '" SWATHE_TEST_ASSETS "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_TRUE(std::filesystem::exists(dir / "shot.png"));
  const std::vector<std::string> record = Lines(ReadAll(dir / "again.replay"));
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(record.back(), "40 end");
}

}  // namespace
}  // namespace swathe
