/*
 * Checks that a data directory has one holder at a time, within a process and across processes,
 * and that the claim ends when the holder is reset or killed. When Acquire fails, it gives an
 * empty result and fills the error text.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/store/DataDirLock.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

TEST(DataDirLock, OneHolderAtATimeAndAKilledHolderLeavesNoStaleLock) {
  test::TempDir dir;
  std::string error;
  auto first = DataDirLock::Acquire(dir.path(), error);
  ASSERT_TRUE(first) << error;
  EXPECT_FALSE(DataDirLock::Acquire(dir.path(), error)) << "a second claim in this process";
  EXPECT_NE(error.find("another copy of the game is running on " + dir.path().string()),
            std::string::npos)
      << error;
  first.reset();

  // A holder in another process that is killed: its claim goes with it.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string e;
    auto held = DataDirLock::Acquire(dir.path(), e);
    if (!held || write(ready[1], "r", 1) != 1) _exit(1);
    for (;;) pause();
  }
  // With the parent's write end closed, read() returns 0 if the child exits early, instead of
  // blocking for good.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_FALSE(DataDirLock::Acquire(dir.path(), error));
  ASSERT_EQ(kill(child, SIGKILL), 0);
  // Waits until the child is really gone, because before that its claim may still stand.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_TRUE(DataDirLock::Acquire(dir.path(), error)) << error;
}

TEST(DataDirLock, AnUnusableDirectoryIsAClearError) {
  test::TempDir dir;
  std::string error;
  EXPECT_FALSE(DataDirLock::Acquire(dir / "missing", error));
  EXPECT_NE(error.find("cannot create the lock file"), std::string::npos) << error;
}

}  // namespace
}  // namespace swathe
