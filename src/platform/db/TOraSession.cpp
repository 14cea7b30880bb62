#include "platform/db/TOraSession.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/db/EngineErrors.h"
#include "platform/db/OracleFunctions.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnicodeText.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr const char* kSchemaExtension = ".sqlite";

// Identity of a schema file as it was when the session connected, so a file that was removed
// or replaced since is noticed.
struct FileIdentity {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};

std::optional<FileIdentity> Identify(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{path, info.st_dev, info.st_ino};
}

bool Unchanged(const FileIdentity& known) {
  std::optional<FileIdentity> now = Identify(known.path);
  return now && now->device == known.device && now->inode == known.inode;
}

std::optional<timespec> ModificationTime(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_mtim;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A read-only URI for a file path: characters that URIs reserve are percent-encoded.
std::string ReadOnlyUri(const std::string& path) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (c == '?' || c == '#' || c == '%' || c < 0x20 || c == 0x7f) {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + "?mode=ro";
}

struct SchemaFile {
  std::string schema;  // upper case
  std::string path;
};

// The schema files of a database folder, sorted by schema name.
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

// Owns a connection while it is being set up; closes it unless released.
struct ConnectionGuard {
  sqlite3* db = nullptr;
  ~ConnectionGuard() { sqlite3_close_v2(db); }
  sqlite3* Release() { return std::exchange(db, nullptr); }
};

void Execute(sqlite3* db, const std::string& sql, const std::string& context) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    ThrowEngineError(rc, context + ": " + text);
  }
}

void Attach(sqlite3* db, const SchemaFile& file) {
  std::string schema = file.schema;
  std::string quoted = "\"";
  for (char c : schema) quoted += (c == '"') ? std::string("\"\"") : std::string(1, c);
  quoted += "\"";
  sqlite3_stmt* statement = nullptr;
  std::string sql = "ATTACH DATABASE ? AS " + quoted;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  if (rc == SQLITE_OK) {
    std::string uri = ReadOnlyUri(file.path);
    sqlite3_bind_text(statement, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(statement);
  }
  std::string message = sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE && rc != SQLITE_OK) {
    throw EOraError("Cannot attach " + file.path + ": " + message);
  }
}

}  // namespace

struct TOraSession::Impl {
  // Guards every member below; never held while a statement runs.
  mutable std::mutex mutex;
  std::shared_ptr<sqlite3> db;  // closes when the session and every query have let go
  bool broken = false;
  std::vector<FileIdentity> files;
  std::string folder;                 // the database folder connected to
  std::optional<timespec> folderTime;  // its last modification as last seen

  bool ConnectedLocked() {
    if (!db || broken) return false;
    if (!std::all_of(files.begin(), files.end(), Unchanged) || !SameSchemaFilesLocked()) {
      broken = true;
    }
    return !broken;
  }

  // False when a schema file was added to the folder or taken from it since connecting (a
  // schema file that comes back must be attached again). The folder is listed only when its
  // modification time moved, which a writer's journal file also causes.
  bool SameSchemaFilesLocked() {
    const std::optional<timespec> now = ModificationTime(folder);
    if (!now) return false;
    if (folderTime && SameTime(*now, *folderTime)) return true;
    folderTime = now;
    std::vector<SchemaFile> present = SchemaFiles(folder);
    return present.size() == files.size() &&
           std::equal(present.begin(), present.end(), files.begin(),
                      [](const SchemaFile& file, const FileIdentity& known) {
                        return file.path == known.path;
                      });
  }

  // Lets go of the connection; queries that still hold statements on it keep it open until
  // they notice the new connection and drop them.
  void CloseLocked() {
    db.reset();
    broken = false;
    files.clear();
    folder.clear();
    folderTime.reset();
  }
};

TOraSession::TOraSession() : impl_(std::make_unique<Impl>()) {}

TOraSession::~TOraSession() { Disconnect(); }

bool TOraSession::Connected() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ConnectedLocked();
}

void TOraSession::Connect() {
  std::lock_guard lock(impl_->mutex);
  if (impl_->ConnectedLocked()) return;
  impl_->CloseLocked();

  const fs::path folder = fs::absolute(Server.empty() ? fs::path(".") : fs::path(Server));
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw EOraError("Database folder not found: " + folder.string());
  }
  const std::optional<timespec> folderTime = ModificationTime(folder.string());
  std::vector<SchemaFile> files = SchemaFiles(folder);
  const std::string account = AsciiUpper(Username);
  auto main = std::find_if(files.begin(), files.end(),
                           [&](const SchemaFile& file) { return file.schema == account; });
  if (account.empty() || main == files.end()) {
    throw EOraError("Account file not found: " + (folder / (Username + kSchemaExtension)).string());
  }

  ConnectionGuard connection;
  int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(ReadOnlyUri(main->path).c_str(), &connection.db, flags, nullptr) != SQLITE_OK) {
    std::string message = connection.db ? sqlite3_errmsg(connection.db) : "out of memory";
    throw EOraError("Cannot open " + main->path + ": " + message);
  }
  sqlite3_extended_result_codes(connection.db, 1);
  sqlite3_busy_timeout(connection.db, kBusyTimeoutMs);
  // Reading the schema proves the file is a database.
  Execute(connection.db, "SELECT count(*) FROM sqlite_schema", "Cannot open " + main->path);
  Execute(connection.db, "PRAGMA temp_store = MEMORY", "Cannot open " + main->path);
  std::vector<FileIdentity> identities;
  for (const SchemaFile& file : files) {
    if (&file != &*main) Attach(connection.db, file);
    if (auto identity = Identify(file.path)) identities.push_back(*identity);
  }
  Execute(connection.db, "PRAGMA query_only = 1", "Cannot open " + main->path);
  RegisterOracleFunctions(connection.db);

  impl_->db = std::shared_ptr<sqlite3>(connection.Release(), sqlite3_close_v2);
  impl_->files = std::move(identities);
  impl_->folder = folder.string();
  impl_->folderTime = folderTime;
}

void TOraSession::Disconnect() {
  std::lock_guard lock(impl_->mutex);
  impl_->CloseLocked();
}

sqlite3* TOraSession::Handle() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->db.get();
}

std::shared_ptr<sqlite3> TOraSession::SharedHandle() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->db;
}

void TOraSession::MarkBroken() {
  std::lock_guard lock(impl_->mutex);
  impl_->broken = true;
}
