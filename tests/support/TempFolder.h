#pragma once
// Temporary folders for tests.

#include <string>

// A fresh, empty folder under the system's temporary folder, named PREFIX-XXXXXX; the
// destructor removes it with all its content. Movable: the moved-from object owns nothing.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "dyntest");
  ~TempFolder();
  TempFolder(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  TempFolder& operator=(TempFolder&&) = delete;

  // The folder's path.
  const std::string& Path() const { return path_; }
  // The path of an entry of the folder (which need not exist).
  std::string File(const std::string& name) const;
  // Writes text into a file of the folder, replacing it; returns the file's path.
  std::string Write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};
