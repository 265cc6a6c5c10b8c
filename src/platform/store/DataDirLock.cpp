/*
 * Guards a data directory with a kernel lock tied to one open file. Acquire opens or creates the
 * file and tries to lock it without waiting; the returned object owns the descriptor, so it must
 * live as long as the directory is in use.
 */
#include "platform/store/DataDirLock.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace swathe {

std::unique_ptr<DataDirLock> DataDirLock::Acquire(const std::filesystem::path& dataDir,
                                                  std::string& error) {
  const std::filesystem::path path = dataDir / kFileName;
  // O_CLOEXEC keeps a program started by the game from inheriting the descriptor and holding the
  // lock.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = fmt::format("cannot create the lock file {}: {}", path.string(), std::strerror(errno));
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, as close may overwrite errno.
    const int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) {
      error = fmt::format(
          "another copy of the game is running on {}; close it first (two copies would "
          "overwrite each other's progress)",
          dataDir.string());
    } else {
      error = fmt::format("cannot lock {}: {}", path.string(), std::strerror(err));
    }
    return nullptr;
  }
  return std::unique_ptr<DataDirLock>(new DataDirLock(fd));
}

// Closing releases the lock; the file itself stays.
DataDirLock::~DataDirLock() { close(fd_); }

}  // namespace swathe
