#pragma once
// Whether a file's flock is held: for tests of the lock files a run keeps while it lives.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

// Whether another open of path can take its exclusive lock now (and lets go of it again); false
// when the file cannot be opened.
inline bool LockIsFree(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}
