#pragma once
// Reads generated demo files in tests: a scratch output folder and one-shot queries.

#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with its content on destruction.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

using Row = std::vector<std::string>;  // NULL reads as "NULL"

// Runs one statement on the file opened read-only and returns every row as text.
std::vector<Row> QueryRows(const std::filesystem::path& file, const std::string& sql);
// The first column of the first row.
std::string QueryValue(const std::filesystem::path& file, const std::string& sql);
double QueryNumber(const std::filesystem::path& file, const std::string& sql);
