/*
 * Reads the executable's path from the Linux /proc/self/exe link and formats a file's modification
 * time as a local date.
 */
#include "platform/rtl/ExecutableDate.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

std::string ExecutablePath() {
  std::error_code error;
  // The error_code overload reports failure instead of throwing.
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return path.string();
}

std::string ExecutableFileName() {
  return std::filesystem::path(ExecutablePath()).filename().string();
}

std::optional<std::string> FileLastWriteDate(const std::string& path) {
  struct stat status {};
  // stat follows symbolic links, so a link gives its target's time.
  if (path.empty() || ::stat(path.c_str(), &status) != 0) return std::nullopt;
  // Folders, devices and other files that are not regular give no date.
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  std::tm local{};
  if (!::localtime_r(&status.st_mtim.tv_sec, &local)) return std::nullopt;
  char text[48];
  // tm_mon counts from 0 and tm_year from 1900.
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900);
  return std::string(text);
}
