#include "platform/db/TOraSession.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "platform/db/BusyWait.h"
#include "platform/db/EngineErrors.h"
#include "platform/db/EngineHandles.h"
#include "platform/db/OracleFunctions.h"
#include "platform/db/SchemaFolder.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Mutex.h"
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

// The message for a schema file (as messages show it) with a hot journal beside it.
std::string HotJournalText(const std::string& shownFile) {
  return shownFile +
         "-journal: a hot journal of an interrupted write; its writer must roll it back before "
         "this file can be read";
}

// Throws the failure to open or attach a schema file: "<action> <file>: <engine text>", or the
// hot-journal message when that is the cause (the engine's own text for it, "attempt to write a
// readonly database", would tell the operator nothing).
[[noreturn]] void ThrowFileFailure(int resultCode, const std::string& action,
                                   const std::string& shownFile, const std::string& text) {
  if (IsHotJournalFailure(resultCode)) throw EOraError(HotJournalText(shownFile), resultCode);
  ThrowEngineError(resultCode, action + " " + shownFile + ": " + text);
}

// Runs sql on the connection that opened shownFile.
void Execute(sqlite3* db, const std::string& sql, const std::string& shownFile) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    ThrowFileFailure(rc, "Cannot open", shownFile, text);
  }
}

// Whether a non-empty "-journal" file lies beside a database file.
bool JournalBeside(const std::string& path) {
  struct stat info {};
  return ::stat((path + "-journal").c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_size > 0;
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
  ThrowFileFailure(rc, "Cannot attach", shownPath, message);
}

}  // namespace

struct TOraSession::Impl {
  // Guards every member below; never held while a statement runs.
  mutable Mutex mutex;
  // Closes when the session and every query have let go of it.
  std::shared_ptr<sqlite3> db GUARDED_BY(mutex);
  bool broken GUARDED_BY(mutex) = false;
  SchemaFolderWatch folder GUARDED_BY(mutex);  // the folder and schema files connected to
  std::string shownFolder GUARDED_BY(mutex);   // as messages name it
  std::vector<SchemaFile> files GUARDED_BY(mutex);

  bool ConnectedLocked() REQUIRES(mutex) {
    if (!db || broken) return false;
    if (!folder.Unchanged(SchemaFolderWatch::Clock::now())) broken = true;
    return !broken;
  }

  // Lets go of the connection; queries that still hold statements on it keep it open until
  // they notice the new connection and drop them.
  void CloseLocked() REQUIRES(mutex) {
    db.reset();
    broken = false;
    folder.Stop();
    shownFolder.clear();
    files.clear();
  }

  // Lets go of the connection and connects anew; not connected when it throws.
  void ConnectLocked(const std::string& server, const std::string& shown,
                     const std::string& username) REQUIRES(mutex) {
    CloseLocked();
    try {
      OpenLocked(server, shown, username);
    } catch (...) {
      CloseLocked();
      throw;
    }
  }

  void OpenLocked(const std::string& server, const std::string& shown, const std::string& username)
      REQUIRES(mutex);
};

void TOraSession::Impl::OpenLocked(const std::string& server, const std::string& shown,
                                   const std::string& username) {
  const fs::path folderPath = fs::absolute(server.empty() ? fs::path(".") : fs::path(server));
  std::error_code error;
  if (!fs::is_directory(folderPath, error)) {
    throw EOraError("Database folder not found: " + (shown.empty() ? "." : shown));
  }
  std::vector<SchemaFile> listed = SchemaFiles(folderPath);
  const std::string account = AsciiUpper(username);
  auto main = std::find_if(listed.begin(), listed.end(),
                           [&](const SchemaFile& file) { return file.schema == account; });
  if (account.empty() || main == listed.end()) {
    throw EOraError("Account file not found: " + ShownPath(shown, username + kSchemaExtension));
  }
  const std::string mainShown = ShownPath(shown, fs::path(main->path).filename().string());
  // The files as they are before they open: a change made while they open shows later.
  folder.Start(folderPath.string(), listed, SchemaFolderWatch::Clock::now());

  sqlite3* opened = nullptr;
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX;
  const int rc = sqlite3_open_v2(ReadOnlyUri(main->path).c_str(), &opened, flags, nullptr);
  ConnectionHandle connection(opened);
  if (rc != SQLITE_OK) ThrowFileFailure(rc, "Cannot open", mainShown, sqlite3_errstr(rc));
  sqlite3_extended_result_codes(connection.get(), 1);
  InstallBusyWait(connection.get());
  // Reading the schema proves the file is a database.
  Execute(connection.get(), "SELECT count(*) FROM sqlite_schema", mainShown);
  Execute(connection.get(), "PRAGMA temp_store = MEMORY", mainShown);
  for (const SchemaFile& file : listed) {
    if (&file == &*main) continue;
    Attach(connection.get(), file, ShownPath(shown, fs::path(file.path).filename().string()));
  }
  Execute(connection.get(), "PRAGMA query_only = 1", mainShown);
  RegisterOracleFunctions(connection.get());

  db = std::shared_ptr<sqlite3>(std::move(connection));
  shownFolder = shown;
  files = std::move(listed);
}

TOraSession::TOraSession() : impl_(std::make_unique<Impl>()) {}

TOraSession::~TOraSession() { Disconnect(); }

bool TOraSession::Connected() const {
  MutexLock lock(impl_->mutex);
  return impl_->ConnectedLocked();
}

void TOraSession::Connect() {
  MutexLock lock(impl_->mutex);
  if (impl_->ConnectedLocked()) return;
  impl_->ConnectLocked(Server, ServerShown.empty() ? Server : ServerShown, Username);
}

void TOraSession::Disconnect() {
  MutexLock lock(impl_->mutex);
  impl_->CloseLocked();
}

sqlite3* TOraSession::Handle() const {
  MutexLock lock(impl_->mutex);
  return impl_->db.get();
}

std::shared_ptr<sqlite3> TOraSession::SharedHandle() const {
  MutexLock lock(impl_->mutex);
  return impl_->db;
}

void TOraSession::MarkBroken() {
  MutexLock lock(impl_->mutex);
  impl_->broken = true;
}

std::shared_ptr<sqlite3> TOraSession::Reconnect(const std::shared_ptr<sqlite3>& stale) {
  MutexLock lock(impl_->mutex);
  if (!impl_->db || impl_->db == stale || impl_->broken) {
    impl_->ConnectLocked(Server, ServerShown.empty() ? Server : ServerShown, Username);
  }
  return impl_->db;
}

std::string TOraSession::HotJournalMessage() const {
  MutexLock lock(impl_->mutex);
  for (const SchemaFile& file : impl_->files) {
    if (JournalBeside(file.path)) {
      return HotJournalText(ShownPath(impl_->shownFolder, fs::path(file.path).filename().string()));
    }
  }
  return {};
}
