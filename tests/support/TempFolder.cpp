/*
 * Owns a uniquely named folder under the system temporary folder. Each constructed instance
 * creates its folder with mkdtemp, and the destructor removes it with everything inside. A move
 * takes over the path and clears the source's, so only one owner removes the folder.
 */
#include "TempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& prefix) {
  // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer.
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create a temporary folder " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Removal errors are ignored, so a destructor never throws.
  fs::remove_all(path_, ignored);
}

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

std::string TempFolder::File(const std::string& name) const {
  return (fs::path(path_) / name).string();
}

std::string TempFolder::Write(const std::string& name, const std::string& text) const {
  const std::string file = File(name);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  // The flush reports a failed open or write, which would otherwise go unnoticed.
  if (!out.flush()) throw std::runtime_error("cannot write " + file);
  return file;
}
