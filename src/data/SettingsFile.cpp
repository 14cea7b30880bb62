#include "data/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/rtl/Exceptions.h"

namespace {

// Closes the descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

std::string CannotBeRead(int error) {
  return std::string("cannot be read: ") + std::strerror(error);
}

// What a file that is no regular file is, as a message names it.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

void RequireRegularFile(const std::string& path, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) {
    FailSettings(path, std::string("cannot be read: it is ") + KindOf(info.st_mode) +
                           ", not a regular file");
  }
}

void RequireWithinLimit(const std::string& path, std::size_t bytes) {
  if (bytes > kSettingsFileMaxBytes) {
    FailSettings(path, "is too large: " + std::to_string(bytes) +
                           " bytes, and a settings file holds at most " +
                           std::to_string(kSettingsFileMaxBytes) + " bytes (1 MB)");
  }
}

// Tells a path that names nothing (nullopt) from a symbolic link to nothing (an error); error is
// the errno of following the path.
std::nullopt_t NothingThereOrFail(const std::string& path, int error) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 && errno == ENOENT) return std::nullopt;
  if (S_ISLNK(link.st_mode)) {
    FailSettings(path, "cannot be read: it is a symbolic link to a file that does not exist");
  }
  FailSettings(path, CannotBeRead(error));
}

// Reads the whole file, and at most one read past the limit (a file that grows while it is read
// is refused with the bytes read so far).
std::string ReadAll(const std::string& path, int fd, std::size_t sizeHint) {
  std::string content;
  content.reserve(std::min(sizeHint, kSettingsFileMaxBytes) + 1);
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      FailSettings(path, CannotBeRead(errno));
    }
    if (count == 0) return content;
    content.append(buffer, static_cast<std::size_t>(count));
    RequireWithinLimit(path, content.size());
  }
}

}  // namespace

void FailSettings(const std::string& path, const std::string& problem) {
  throw ESettingsError("Settings file \"" + path + "\": " + problem);
}

std::optional<std::string> ReadSettingsFile(const std::string& path) {
  // A first look by path keeps devices from being opened at all; the look at the opened
  // descriptor below is the one that counts (the path may change in between).
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT) return NothingThereOrFail(path, error);
    FailSettings(path, CannotBeRead(error));
  }
  RequireRegularFile(path, info);

  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0) {
    const int error = errno;
    if (error == ENOENT) return NothingThereOrFail(path, error);
    FailSettings(path, CannotBeRead(error));
  }
  if (::fstat(file.Get(), &info) != 0) FailSettings(path, CannotBeRead(errno));
  RequireRegularFile(path, info);
  RequireWithinLimit(path, static_cast<std::size_t>(info.st_size));
  return ReadAll(path, file.Get(), static_cast<std::size_t>(info.st_size));
}
