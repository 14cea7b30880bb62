#include "platform/db/TOraSession.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/db/EngineErrors.h"
#include "platform/db/OracleFunctions.h"
#include "platform/db/SchemaFolder.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnicodeText.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBusyTimeoutMs = 5000;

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
  SchemaFolderWatch folder;  // the folder and schema files connected to

  bool ConnectedLocked() {
    if (!db || broken) return false;
    if (!folder.Unchanged()) broken = true;
    return !broken;
  }

  // Lets go of the connection; queries that still hold statements on it keep it open until
  // they notice the new connection and drop them.
  void CloseLocked() {
    db.reset();
    broken = false;
    folder.Stop();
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
  std::vector<SchemaFile> files = SchemaFiles(folder);
  const std::string account = AsciiUpper(Username);
  auto main = std::find_if(files.begin(), files.end(),
                           [&](const SchemaFile& file) { return file.schema == account; });
  if (account.empty() || main == files.end()) {
    throw EOraError("Account file not found: " + (folder / (Username + kSchemaExtension)).string());
  }

  ConnectionGuard connection;
  int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(ReadOnlyUri(main->path).c_str(), &connection.db, flags, nullptr) !=
      SQLITE_OK) {
    std::string message = connection.db ? sqlite3_errmsg(connection.db) : "out of memory";
    throw EOraError("Cannot open " + main->path + ": " + message);
  }
  sqlite3_extended_result_codes(connection.db, 1);
  sqlite3_busy_timeout(connection.db, kBusyTimeoutMs);
  // Reading the schema proves the file is a database.
  Execute(connection.db, "SELECT count(*) FROM sqlite_schema", "Cannot open " + main->path);
  Execute(connection.db, "PRAGMA temp_store = MEMORY", "Cannot open " + main->path);
  for (const SchemaFile& file : files) {
    if (&file != &*main) Attach(connection.db, file);
  }
  Execute(connection.db, "PRAGMA query_only = 1", "Cannot open " + main->path);
  RegisterOracleFunctions(connection.db);

  impl_->db = std::shared_ptr<sqlite3>(connection.Release(), sqlite3_close_v2);
  impl_->folder.Start(folder.string(), files);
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
