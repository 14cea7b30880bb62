#pragma once
// The schema files of an embedded database folder, and the watch that tells a session when the
// folder no longer holds the files it connected to.

#include <sys/types.h>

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

// Notices a schema file that was removed, replaced (another file moved over it) or added since
// the watch started, and a folder that was replaced or removed. A file overwritten in place is
// not noticed here: the engine reports that on the next statement.
//
// Every such change writes the folder, so while the folder's own identity and modification time
// stay as they were the files are not looked at again. That shortcut is taken only once the
// modification time lies far enough in the past when last checked that a later change cannot
// carry the same coarse timestamp, and never when a schema file is a symbolic link (its target
// can change without touching the folder).
//
// Not thread-safe: the owning session calls it under its own lock.
class SchemaFolderWatch {
 public:
  // Starts watching folder, connected to files.
  void Start(std::string folder, const std::vector<SchemaFile>& files);
  // Stops watching; Unchanged is false until the next Start.
  void Stop();
  // False once any change above happened since Start (and stays false).
  bool Unchanged();

 private:
  struct FileIdentity {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
  };
  struct FolderState {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    time_t readAt = 0;  // the wall clock's seconds just before the folder was read
  };

  static bool Identify(const std::string& path, FileIdentity& identity, bool& linked);
  static bool StillThere(const FileIdentity& known);
  static bool ReadFolder(const std::string& folder, FolderState& state);
  bool FilesUnchanged() const;
  bool SameListing() const;
  // Whether any change made after the folder was read shows in its modification time.
  static bool SettledLongAgo(const FolderState& state);

  bool watching_ = false;
  bool changed_ = false;
  bool anyLinked_ = false;
  std::string folder_;
  std::vector<FileIdentity> files_;
  FolderState verified_{};  // the folder as it was at the last full check
  bool settled_ = false;    // verified_ may stand in for a full check
};
