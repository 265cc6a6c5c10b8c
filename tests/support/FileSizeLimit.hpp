// A full disk for the length of a scope: every write past `bytes` into any file of
// this process fails (SQLite reports a disk I/O error where a disk out of room gives
// "database or disk is full"; the game treats both alike). Leave SQLite 32 KiB for
// its shared-memory index. Restores the limit (and the signal the kernel sends for
// it) when the scope ends.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace swathe::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldSignal_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { Lift(); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // Room on the disk again.
  void Lift() {
    if (lifted_) return;
    lifted_ = true;
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldSignal_);
  }

 private:
  rlimit old_{};
  sighandler_t oldSignal_ = SIG_DFL;
  bool lifted_ = false;
};

}  // namespace swathe::test
