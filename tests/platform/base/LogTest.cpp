#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "platform/base/Log.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The log file is for reading while the game runs, and after it was killed.
TEST(Log, EveryLineIsInTheFileAtOnceEvenIfTheProcessIsKilled) {
  test::TempDir dir;
  const auto path = dir / "swathe.log";
  Log::SetStdout(false);
  ASSERT_TRUE(Log::OpenFile(path));
  Log::Info("first line");
  Log::Error("second line");
  EXPECT_EQ(ReadAll(path), "first line\nerror: second line\n") << "still open, already written";
  Log::CloseFile();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Log::OpenFile(path);
    Log::Info("last words");
    raise(SIGKILL);  // no exit handlers, no buffers flushed
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  Log::SetStdout(true);
  EXPECT_EQ(ReadAll(path), "first line\nerror: second line\nlast words\n");
}

}  // namespace
}  // namespace swathe
