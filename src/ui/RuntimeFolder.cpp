#include "ui/RuntimeFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kVariable = "XDG_RUNTIME_DIR";
constexpr std::string_view kNamePrefix = "dynserver-runtime-";
constexpr std::size_t kRandomPartLength = 6;  // mkdtemp's XXXXXX

std::string TemporaryFolder() {
  const char* temporary = std::getenv("TMPDIR");
  return temporary && *temporary ? temporary : "/tmp";
}

// The process id in a runtime folder's name "dynserver-runtime-<id>-XXXXXX"; nullopt for any
// other name.
std::optional<pid_t> ProcessIdOfName(const std::string& name) {
  if (name.compare(0, kNamePrefix.size(), kNamePrefix) != 0) return std::nullopt;
  const std::string rest = name.substr(kNamePrefix.size());
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos || rest.size() - dash - 1 != kRandomPartLength) {
    return std::nullopt;
  }
  pid_t id = 0;
  for (std::size_t i = 0; i < dash; ++i) {
    if (rest[i] < '0' || rest[i] > '9' || id > 100000000) return std::nullopt;
    id = id * 10 + (rest[i] - '0');
  }
  return id;
}

bool ProcessRuns(pid_t id) { return id > 0 && (::kill(id, 0) == 0 || errno == EPERM); }

// Whether the runtime folder at path is left behind: its lock free (then taken into *lockFd, to
// be held while the folder is removed), or no lock file while its process does not run.
bool LeftBehind(const std::string& path, pid_t owner, int* lockFd) {
  const std::string lockFile = path + "/" + TPrivateRuntimeFolder::kLockFileName;
  *lockFd = ::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (*lockFd < 0) return errno == ENOENT && !ProcessRuns(owner);
  if (::flock(*lockFd, LOCK_EX | LOCK_NB) == 0) return true;
  ::close(*lockFd);
  *lockFd = -1;
  return false;
}

}  // namespace

void RemoveStaleRuntimeFolders(const std::string& parent) {
  std::error_code error;
  // Incremented with an error code: a folder that fails to list ends the loop, never throws.
  for (std::filesystem::directory_iterator entry(parent, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const std::optional<pid_t> owner = ProcessIdOfName(name);
    if (!owner || *owner == ::getpid()) continue;
    struct stat info {};
    const std::string path = entry->path().string();
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
      continue;
    }
    int lockFd = -1;
    if (LeftBehind(path, *owner, &lockFd)) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    if (lockFd >= 0) ::close(lockFd);
  }
}

TPrivateRuntimeFolder::TPrivateRuntimeFolder() {
  const char* current = std::getenv(kVariable);
  if (current && *current) return;
  const std::string parent = TemporaryFolder();
  RemoveStaleRuntimeFolders(parent);
  std::string pattern =
      parent + "/" + std::string(kNamePrefix) + std::to_string(::getpid()) + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return;  // mkdtemp makes it with mode 0700
  path_ = name.data();
  // The lock file appears under its name already locked (locked under another name, then
  // renamed), so another run's clean-up never finds it free while this run is starting.
  const std::string lockFile = path_ + "/" + kLockFileName;
  const std::string unlockedName = lockFile + ".new";
  lockFd_ = ::open(unlockedName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
    ::rename(unlockedName.c_str(), lockFile.c_str());
  }
  ::setenv(kVariable, path_.c_str(), 1);
}

TPrivateRuntimeFolder::~TPrivateRuntimeFolder() {
  if (path_.empty()) return;
  ::unsetenv(kVariable);
  RemoveNow();
  if (lockFd_ >= 0) ::close(lockFd_);
}

void TPrivateRuntimeFolder::RemoveNow() const {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
