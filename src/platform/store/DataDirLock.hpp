// DataDirLock: one running copy of the game per data directory.
//
// Two copies on one directory would each save the values of their own stale
// copy and undo the other's progress. The first copy takes an exclusive lock on
// <dataDir>/progress.lock for as long as it runs; a second copy is refused with
// a message. The lock is the kernel's (flock): it goes with the process, so a
// crash or a kill never leaves a stale lock behind.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace swathe {

class DataDirLock {
 public:
  static constexpr const char* kFileName = "progress.lock";

  // Null with a message for the user when another process holds the lock or the
  // lock file cannot be made. The directory must exist.
  static std::unique_ptr<DataDirLock> Acquire(const std::filesystem::path& dataDir,
                                              std::string& error);
  ~DataDirLock();
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

 private:
  explicit DataDirLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace swathe
