/*
 * Reads the entries directly in a folder: TakeSnapshot maps each regular file's name to its whole
 * content, and EntryNames lists every entry's name, so a caller can compare states taken before
 * and after.
 */
#include "FolderSnapshot.h"

#include <filesystem>
#include <fstream>
#include <iterator>

FolderSnapshot TakeSnapshot(const std::string& folder) {
  FolderSnapshot snapshot;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Subfolders and other non-file entries are skipped here, but EntryNames still lists them.
    if (!entry.is_regular_file()) continue;
    // Binary mode keeps the bytes unchanged, so two snapshots compare equal only when the file
    // contents match exactly.
    std::ifstream file(entry.path(), std::ios::binary);
    snapshot[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return snapshot;
}

std::set<std::string> EntryNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}
