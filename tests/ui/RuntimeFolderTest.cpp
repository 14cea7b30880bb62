// The private runtime folder: made only when the environment names none, private to the user,
// named with the process id, locked while the run lives, and gone at the end; folders that
// earlier runs left behind are removed when their lock is free, and only then.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "FileLock.h"
#include "TempFolder.h"
#include "ui/RuntimeFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kVariable = "XDG_RUNTIME_DIR";

// Keeps the test process's value of an environment variable and puts it back at the end.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~SavedVariable() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// A runtime folder as a run with the given process id leaves it, with or without its lock file.
std::string LeftFolder(const TempFolder& parent, const std::string& name, bool withLockFile) {
  const std::string path = parent.File(name);
  fs::create_directory(path);
  if (withLockFile) std::ofstream(path + "/" + TPrivateRuntimeFolder::kLockFileName);
  std::ofstream(path + "/qt-something");
  return path;
}

class PrivateRuntimeFolder : public ::testing::Test {
 protected:
  SavedVariable savedRuntime_{kVariable};
  SavedVariable savedTemporary_{"TMPDIR"};
  TempFolder temporary_{"dynruntime"};

  PrivateRuntimeFolder() {
    ::unsetenv(kVariable);
    ::setenv("TMPDIR", temporary_.Path().c_str(), 1);
  }
};

TEST_F(PrivateRuntimeFolder, MadeWhenUnsetPrivateLockedAndRemovedAtTheEnd) {
  std::string path;
  {
    TPrivateRuntimeFolder folder;
    path = folder.Path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(temporary_.Path()));
    EXPECT_EQ(fs::path(path).filename().string().rfind(
                  "dynserver-runtime-" + std::to_string(::getpid()) + "-", 0),
              0u)
        << path;
    ASSERT_NE(std::getenv(kVariable), nullptr);
    EXPECT_EQ(std::string(std::getenv(kVariable)), path);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_FALSE(LockIsFree(path + "/" + TPrivateRuntimeFolder::kLockFileName));
    fs::create_directory(path + "/something-qt-made");
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(std::getenv(kVariable), nullptr);
}

TEST_F(PrivateRuntimeFolder, RemoveNowRemovesTheFolderAtOnce) {
  TPrivateRuntimeFolder folder;
  ASSERT_TRUE(fs::exists(folder.Path()));
  folder.RemoveNow();
  EXPECT_FALSE(fs::exists(folder.Path()));
}

TEST_F(PrivateRuntimeFolder, LeavesAFolderTheEnvironmentNamesAlone) {
  ::setenv(kVariable, "/run/user/4242", 1);
  const std::string stale = LeftFolder(temporary_, "dynserver-runtime-1-abcdef", true);
  {
    TPrivateRuntimeFolder folder;
    EXPECT_TRUE(folder.Path().empty());
  }
  EXPECT_EQ(std::string(std::getenv(kVariable)), "/run/user/4242");
  EXPECT_TRUE(fs::exists(stale));
}

TEST_F(PrivateRuntimeFolder, RemovesLeftFoldersWhoseLockIsFreeAndNoOther) {
  // pid 1 always runs: only the lock tells whether its folder is in use.
  const std::string free = LeftFolder(temporary_, "dynserver-runtime-1-aaaaaa", true);
  const std::string held = LeftFolder(temporary_, "dynserver-runtime-1-bbbbbb", true);
  const int holder = ::open((held + "/" + TPrivateRuntimeFolder::kLockFileName).c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  // A run of a living process between making its folder and locking it.
  const std::string unlockedOfALivingRun =
      LeftFolder(temporary_, "dynserver-runtime-1-cccccc", false);
  const std::string otherName = LeftFolder(temporary_, "dynserver-runtime-x-dddddd", true);
  const std::string oldName = LeftFolder(temporary_, "dynserver-runtime-eeeeee", true);
  fs::create_directory(temporary_.File("elsewhere"));
  fs::create_directory_symlink(temporary_.File("elsewhere"),
                               temporary_.File("dynserver-runtime-1-ffffff"));
  {
    TPrivateRuntimeFolder folder;
    EXPECT_FALSE(fs::exists(free));
    EXPECT_TRUE(fs::exists(held + "/qt-something"));
    EXPECT_TRUE(fs::exists(unlockedOfALivingRun + "/qt-something"));
    EXPECT_TRUE(fs::exists(otherName + "/qt-something"));
    EXPECT_TRUE(fs::exists(oldName + "/qt-something"));
    EXPECT_TRUE(fs::exists(temporary_.File("elsewhere")));
    EXPECT_TRUE(fs::is_symlink(temporary_.File("dynserver-runtime-1-ffffff")));
  }
  ::close(holder);
  // Now the lock is free: the next run removes the folder.
  TPrivateRuntimeFolder next;
  EXPECT_FALSE(fs::exists(held));
}

TEST_F(PrivateRuntimeFolder, RemovesAnUnlockedFolderOfARunThatNoLongerRuns) {
  // A child that has ended and been reaped: its process id runs no more (until reused).
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string left =
      LeftFolder(temporary_, "dynserver-runtime-" + std::to_string(child) + "-aaaaaa", false);
  TPrivateRuntimeFolder folder;
  EXPECT_FALSE(fs::exists(left));
}

}  // namespace
