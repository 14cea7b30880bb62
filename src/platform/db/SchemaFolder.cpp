#include "platform/db/SchemaFolder.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/rtl/UnicodeText.h"

namespace fs = std::filesystem;

namespace {

// File systems keep modification times at a granularity of up to two seconds; a folder last
// modified longer ago than this gets a different time from any change made from now on.
constexpr time_t kTimestampGranularitySeconds = 2;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::vector<SchemaFile> SchemaFiles(const fs::path& folder) {
  std::vector<SchemaFile> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() != kSchemaExtension || !entry.is_regular_file(error)) continue;
    files.push_back({AsciiUpper(entry.path().stem().string()), entry.path().string()});
  }
  std::sort(files.begin(), files.end(),
            [](const SchemaFile& a, const SchemaFile& b) { return a.schema < b.schema; });
  return files;
}

void SchemaFolderWatch::Start(std::string folder, const std::vector<SchemaFile>& files,
                              Clock::time_point now) {
  Stop();
  folder_ = std::move(folder);
  watching_ = true;
  lookedAt_ = now;
  for (const SchemaFile& file : files) {
    FileState state;
    // A file that vanished since it was listed leaves a gap that the next listing notices.
    if (ReadFile(file.path, state)) files_.push_back(std::move(state));
  }
  // The files were listed before the folder is read here: a file added in between shows now.
  changed_ = !ReadFolder(folder_, verified_) || !SameListing();
  settled_ = !changed_ && SettledLongAgo(verified_);
}

void SchemaFolderWatch::Stop() {
  watching_ = false;
  changed_ = false;
  folder_.clear();
  files_.clear();
  verified_ = {};
  settled_ = false;
  lookedAt_ = {};
}

bool SchemaFolderWatch::Unchanged(Clock::time_point now) {
  if (!watching_ || changed_) return false;
  if (now - lookedAt_ < kCheckInterval) return true;
  lookedAt_ = now;
  FolderState folder;
  if (!ReadFolder(folder_, folder) || !FilesUnchanged()) {
    changed_ = true;
    return false;
  }
  const bool sameFolder = folder.device == verified_.device && folder.inode == verified_.inode &&
                          SameTime(folder.modified, verified_.modified);
  if (settled_ && sameFolder) return true;
  if (!SameListing()) {
    changed_ = true;
    return false;
  }
  verified_ = folder;
  settled_ = SettledLongAgo(verified_);
  return true;
}

bool SchemaFolderWatch::ReadFile(const std::string& path, FileState& state) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  state = FileState{path, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
  return true;
}

bool SchemaFolderWatch::StillAsItWas(const FileState& known) {
  FileState now;
  return ReadFile(known.path, now) && now.device == known.device && now.inode == known.inode &&
         now.size == known.size && SameTime(now.modified, known.modified);
}

bool SchemaFolderWatch::ReadFolder(const std::string& folder, FolderState& state) {
  const time_t readAt = std::time(nullptr);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return false;
  state = FolderState{info.st_dev, info.st_ino, info.st_mtim, readAt};
  return true;
}

bool SchemaFolderWatch::FilesUnchanged() const {
  return std::all_of(files_.begin(), files_.end(), StillAsItWas);
}

// The folder holds the same schema files by name: none added, none taken away (a schema file
// that comes back must be attached again).
bool SchemaFolderWatch::SameListing() const {
  const std::vector<SchemaFile> present = SchemaFiles(folder_);
  return present.size() == files_.size() &&
         std::equal(present.begin(), present.end(), files_.begin(),
                    [](const SchemaFile& file, const FileState& known) {
                      return file.path == known.path;
                    });
}

bool SchemaFolderWatch::SettledLongAgo(const FolderState& state) {
  return state.readAt - state.modified.tv_sec > kTimestampGranularitySeconds;
}
