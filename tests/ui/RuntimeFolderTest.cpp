// The private runtime folder: made only when the environment names none, private to the user,
// and gone at the end.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ui/RuntimeFolder.h"

namespace {

constexpr const char* kVariable = "XDG_RUNTIME_DIR";

// Keeps the test process's XDG_RUNTIME_DIR and puts it back at the end.
class SavedRuntimeVariable {
 public:
  SavedRuntimeVariable() {
    if (const char* value = std::getenv(kVariable)) saved_ = value;
  }
  ~SavedRuntimeVariable() {
    if (saved_) {
      ::setenv(kVariable, saved_->c_str(), 1);
    } else {
      ::unsetenv(kVariable);
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(PrivateRuntimeFolder, MadeWhenUnsetPrivateToTheUserAndRemovedAtTheEnd) {
  SavedRuntimeVariable saved;
  ::unsetenv(kVariable);
  std::string path;
  {
    TPrivateRuntimeFolder folder;
    path = folder.Path();
    ASSERT_FALSE(path.empty());
    ASSERT_NE(std::getenv(kVariable), nullptr);
    EXPECT_EQ(std::string(std::getenv(kVariable)), path);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
    std::filesystem::create_directory(path + "/something-qt-made");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(std::getenv(kVariable), nullptr);
}

TEST(PrivateRuntimeFolder, LeavesAFolderTheEnvironmentNamesAlone) {
  SavedRuntimeVariable saved;
  ::setenv(kVariable, "/run/user/4242", 1);
  {
    TPrivateRuntimeFolder folder;
    EXPECT_TRUE(folder.Path().empty());
  }
  EXPECT_EQ(std::string(std::getenv(kVariable)), "/run/user/4242");
}

}  // namespace
