#pragma once
// The schema files of an embedded database folder, and the watch that tells a session when the
// folder no longer holds the files it connected to.

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr const char* kSchemaExtension = ".sqlite";

struct SchemaFile {
  std::string schema;  // the file's stem in upper case
  std::string path;
};

// The schema files of a database folder, sorted by schema name; none when it cannot be listed.
std::vector<SchemaFile> SchemaFiles(const std::filesystem::path& folder);

// Notices a schema file that was removed, replaced (another file moved over it), written in place
// (its size or modification time changed) or added since the watch started, and a folder that was
// replaced or removed.
//
// It looks at most once per kCheckInterval: between two looks it answers from the last one, so a
// change shows within about that interval. Each look reads the folder and every schema file's
// status. The listing of the folder is read again only when the folder's own identity or
// modification time changed (adding, removing or renaming an entry writes the folder), or while
// that modification time lay too recently in the past when last read for a later change to carry
// a different coarse timestamp.
//
// Not thread-safe: the owning session calls it under its own lock.
class SchemaFolderWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kCheckInterval = std::chrono::seconds(1);

  // Starts watching folder, connected to files as they are now (call it before the files are
  // opened, so that a change made while they open shows at the next look).
  void Start(std::string folder, const std::vector<SchemaFile>& files, Clock::time_point now);
  // Stops watching; Unchanged is false until the next Start.
  void Stop();
  // False once any change above was seen since Start (and stays false). Looks again only when
  // kCheckInterval has passed since Start or the last look.
  bool Unchanged(Clock::time_point now);

 private:
  struct FileState {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
  };
  struct FolderState {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    time_t readAt = 0;  // the wall clock's seconds just before the folder was read
  };

  // The status of a file, through a symbolic link to its target; false when it cannot be read.
  static bool ReadFile(const std::string& path, FileState& state);
  static bool StillAsItWas(const FileState& known);
  static bool ReadFolder(const std::string& folder, FolderState& state);
  bool FilesUnchanged() const;
  bool SameListing() const;
  // Whether any change made after the folder was read shows in its modification time.
  static bool SettledLongAgo(const FolderState& state);

  bool watching_ = false;
  bool changed_ = false;
  std::string folder_;
  std::vector<FileState> files_;
  FolderState verified_{};  // the folder as it was when its listing was last compared
  bool settled_ = false;    // verified_ may stand in for comparing the listing
  Clock::time_point lookedAt_{};
};
