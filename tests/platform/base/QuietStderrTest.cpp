/*
 * Points the process's stderr at a temporary file, writes before, during and after a QuietStderr's
 * life, then reads what got through.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/base/QuietStderr.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

TEST(QuietStderr, DropsWhatLibrariesWriteWhileAliveAndNothingAfter) {
  test::TempDir dir;
  const auto path = dir / "stderr.txt";
  std::fflush(stderr);
  // Keeps the real stderr so it can be put back before the file is checked.
  const int saved = dup(STDERR_FILENO);
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, STDERR_FILENO);
  close(file);

  std::fputs("before\n", stderr);
  {
    QuietStderr quiet;
    std::fputs("library chatter\n", stderr);
    // Goes straight to the descriptor, past stdio's buffer, so silencing only the FILE stream
    // would not pass.
    const char raw[] = "raw chatter\n";
    EXPECT_EQ(write(STDERR_FILENO, raw, sizeof raw - 1), static_cast<ssize_t>(sizeof raw - 1));
  }
  std::fputs("after\n", stderr);
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);

  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "before\nafter\n");
}

}  // namespace
}  // namespace swathe
