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

void SchemaFolderWatch::Start(std::string folder, const std::vector<SchemaFile>& files) {
  Stop();
  folder_ = std::move(folder);
  watching_ = true;
  for (const SchemaFile& file : files) {
    FileIdentity identity;
    bool linked = false;
    // A file that vanished while connecting leaves a gap that the next listing notices.
    if (Identify(file.path, identity, linked)) files_.push_back(identity);
    anyLinked_ = anyLinked_ || linked;
  }
  // The files were listed before the folder is read here: a file added in between shows now.
  changed_ = !ReadFolder(folder_, verified_) || !SameListing();
  settled_ = !changed_ && !anyLinked_ && SettledLongAgo(verified_);
}

void SchemaFolderWatch::Stop() {
  watching_ = false;
  changed_ = false;
  anyLinked_ = false;
  folder_.clear();
  files_.clear();
  verified_ = {};
  settled_ = false;
}

bool SchemaFolderWatch::Unchanged() {
  if (!watching_ || changed_) return false;
  FolderState now;
  if (!ReadFolder(folder_, now)) {
    changed_ = true;
    return false;
  }
  const bool sameFolder = now.device == verified_.device && now.inode == verified_.inode &&
                          SameTime(now.modified, verified_.modified);
  if (settled_ && sameFolder) return true;
  if (!FilesUnchanged() || !SameListing()) {
    changed_ = true;
    return false;
  }
  verified_ = now;
  settled_ = !anyLinked_ && SettledLongAgo(verified_);
  return true;
}

bool SchemaFolderWatch::Identify(const std::string& path, FileIdentity& identity, bool& linked) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) return false;
  linked = S_ISLNK(link.st_mode);
  struct stat info {};
  if (linked && ::stat(path.c_str(), &info) != 0) return false;
  const struct stat& target = linked ? info : link;
  identity = FileIdentity{path, target.st_dev, target.st_ino};
  return true;
}

bool SchemaFolderWatch::StillThere(const FileIdentity& known) {
  struct stat info {};
  return ::stat(known.path.c_str(), &info) == 0 && info.st_dev == known.device &&
         info.st_ino == known.inode;
}

bool SchemaFolderWatch::ReadFolder(const std::string& folder, FolderState& state) {
  const time_t readAt = std::time(nullptr);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return false;
  state = FolderState{info.st_dev, info.st_ino, info.st_mtim, readAt};
  return true;
}

bool SchemaFolderWatch::FilesUnchanged() const {
  return std::all_of(files_.begin(), files_.end(), StillThere);
}

// The folder holds the same schema files by name: none added, none taken away (a schema file
// that comes back must be attached again).
bool SchemaFolderWatch::SameListing() const {
  const std::vector<SchemaFile> present = SchemaFiles(folder_);
  return present.size() == files_.size() &&
         std::equal(present.begin(), present.end(), files_.begin(),
                    [](const SchemaFile& file, const FileIdentity& known) {
                      return file.path == known.path;
                    });
}

bool SchemaFolderWatch::SettledLongAgo(const FolderState& state) {
  return state.readAt - state.modified.tv_sec > kTimestampGranularitySeconds;
}
