#include "platform/db/TOraSession.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/db/BusyWait.h"
#include "platform/db/EngineErrors.h"
#include "platform/db/EngineHandles.h"
#include "platform/db/OracleFunctions.h"
#include "platform/db/SchemaFolder.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnicodeText.h"

namespace fs = std::filesystem;

namespace {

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

// A schema file's path as messages show it: inside the folder as the session's ServerShown (or
// Server) names it, never the absolute path the session opened.
std::string ShownPath(const std::string& server, const std::string& fileName) {
  return server.empty() ? fileName : (fs::path(server) / fileName).string();
}

void Execute(sqlite3* db, const std::string& sql, const std::string& context) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    ThrowEngineError(rc, context + ": " + text);
  }
}

// Attaches a schema file under its schema's name.
void Attach(sqlite3* db, const SchemaFile& file, const std::string& shownPath) {
  std::string quoted = "\"";
  for (char c : file.schema) quoted += (c == '"') ? std::string("\"\"") : std::string(1, c);
  quoted += "\"";
  const std::string sql = "ATTACH DATABASE ? AS " + quoted;
  const std::string uri = ReadOnlyUri(file.path);
  sqlite3_stmt* prepared = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &prepared, nullptr);
  StatementHandle statement(prepared);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(statement.get(), 1, uri.c_str(), static_cast<int>(uri.size()),
                      SQLITE_TRANSIENT);
    rc = sqlite3_step(statement.get());
  }
  if (rc == SQLITE_DONE || rc == SQLITE_OK) return;
  // The engine's message for a file it cannot open names the file as attached (its absolute
  // path); the result code's own text stands in for such a message.
  std::string message = sqlite3_errmsg(db);
  if (message.find(file.path) != std::string::npos || message.find(uri) != std::string::npos) {
    message = sqlite3_errstr(rc);
  }
  ThrowEngineError(rc, "Cannot attach " + shownPath + ": " + message);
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
  const std::string& shown = ServerShown.empty() ? Server : ServerShown;
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw EOraError("Database folder not found: " + (shown.empty() ? "." : shown));
  }
  std::vector<SchemaFile> files = SchemaFiles(folder);
  const std::string account = AsciiUpper(Username);
  auto main = std::find_if(files.begin(), files.end(),
                           [&](const SchemaFile& file) { return file.schema == account; });
  if (account.empty() || main == files.end()) {
    throw EOraError("Account file not found: " + ShownPath(shown, Username + kSchemaExtension));
  }
  const std::string mainShown = ShownPath(shown, fs::path(main->path).filename().string());

  sqlite3* opened = nullptr;
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX;
  const int rc = sqlite3_open_v2(ReadOnlyUri(main->path).c_str(), &opened, flags, nullptr);
  ConnectionHandle connection(opened);
  if (rc != SQLITE_OK) {
    ThrowEngineError(rc, "Cannot open " + mainShown + ": " + sqlite3_errstr(rc));
  }
  sqlite3_extended_result_codes(connection.get(), 1);
  InstallBusyWait(connection.get());
  // Reading the schema proves the file is a database.
  Execute(connection.get(), "SELECT count(*) FROM sqlite_schema", "Cannot open " + mainShown);
  Execute(connection.get(), "PRAGMA temp_store = MEMORY", "Cannot open " + mainShown);
  for (const SchemaFile& file : files) {
    if (&file == &*main) continue;
    Attach(connection.get(), file, ShownPath(shown, fs::path(file.path).filename().string()));
  }
  Execute(connection.get(), "PRAGMA query_only = 1", "Cannot open " + mainShown);
  RegisterOracleFunctions(connection.get());

  impl_->db = std::shared_ptr<sqlite3>(std::move(connection));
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
