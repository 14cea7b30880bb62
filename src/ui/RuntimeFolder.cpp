#include "ui/RuntimeFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kVariable = "XDG_RUNTIME_DIR";

std::string TemporaryFolder() {
  const char* temporary = std::getenv("TMPDIR");
  return temporary && *temporary ? temporary : "/tmp";
}

}  // namespace

TPrivateRuntimeFolder::TPrivateRuntimeFolder() {
  const char* current = std::getenv(kVariable);
  if (current && *current) return;
  std::string pattern = TemporaryFolder() + "/dynserver-runtime-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return;  // mkdtemp makes it with mode 0700
  path_ = name.data();
  ::setenv(kVariable, path_.c_str(), 1);
}

TPrivateRuntimeFolder::~TPrivateRuntimeFolder() {
  if (path_.empty()) return;
  ::unsetenv(kVariable);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
