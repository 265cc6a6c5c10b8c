#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "RaceToolsFixture.hpp"

namespace swathe {
namespace {

TEST_F(RaceToolsTest, ABadTrackCodeStopsTheGameWithExitCode2AndSaysWhichFlag) {
  const std::string command = "'" + std::string(SWATHE_BINARY) +
                              "' --headless --frames 1 --track NOCODE --data-dir '" +
                              (dir / "data").string() + "' 2> '" + (dir / "err.txt").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(ReadAll(dir / "err.txt").find("--track needs a track code of six letters"),
            std::string::npos)
      << ReadAll(dir / "err.txt");
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "swathe.log")) << "the game started";
}

}  // namespace
}  // namespace swathe
