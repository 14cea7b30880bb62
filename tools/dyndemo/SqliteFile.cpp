/*
 * Wraps the SQLite C API. SqliteFile owns a connection, opened read-write and created when
 * missing, and closes it through its deleter. SqliteStatement holds a prepared statement that is
 * finalized on destruction, and borrows the raw connection, so it must not outlive its file.
 * Failures become Exception with sqlite3_errmsg; the file's methods prefix its path.
 */
#include "SqliteFile.h"

#include "platform/rtl/Exceptions.h"

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql) : db_(db) {
  sqlite3_stmt* raw = nullptr;
  Check(sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr));
  statement_.reset(raw);
}

void SqliteStatement::Check(int rc) const {
  // OK, DONE and ROW all pass, so any success code a bind or step returns is accepted; any other
  // code throws with the connection's latest message.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw Exception(std::string("SQLite: ") + sqlite3_errmsg(db_));
  }
}

void SqliteStatement::BindInt(int index, long long value) {
  Check(sqlite3_bind_int64(statement_.get(), index, value));
}

void SqliteStatement::BindDouble(int index, std::optional<double> value) {
  Check(value ? sqlite3_bind_double(statement_.get(), index, *value)
              : sqlite3_bind_null(statement_.get(), index));
}

void SqliteStatement::BindText(int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so value need not outlive the call.
  Check(sqlite3_bind_text(statement_.get(), index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT));
}

void SqliteStatement::Execute() {
  const int rc = sqlite3_step(statement_.get());
  // The message is read before sqlite3_reset, which can set its own error state. A SQLITE_ROW
  // result counts as failure too. Resetting before the throw leaves the statement reusable either
  // way.
  const std::string message = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
  sqlite3_reset(statement_.get());
  if (rc != SQLITE_DONE) throw Exception("SQLite: " + message);
}

SqliteFile::SqliteFile(const std::string& path) : path_(path) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // The handle is kept even on failure, since it still needs closing; raw is null only when
  // allocation failed.
  db_.reset(raw);
  if (rc != SQLITE_OK) {
    throw Exception("cannot open " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
  }
}

void SqliteFile::Exec(const std::string& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &error);
  // Copied before sqlite3_free releases the buffer.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  if (rc != SQLITE_OK) throw Exception(path_ + ": " + message);
}

SqliteStatement SqliteFile::Prepare(const std::string& sql) {
  try {
    return SqliteStatement(db_.get(), sql);
  } catch (const Exception& e) {
    throw Exception(path_ + ": " + e.what());
  }
}

std::string SqliteFile::QueryText(const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    throw Exception(path_ + ": " + sqlite3_errmsg(db_.get()));
  }
  // Finalizes the statement on every return and throw below.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  const int rc = sqlite3_step(raw);
  if (rc == SQLITE_DONE) return "";
  if (rc != SQLITE_ROW) throw Exception(path_ + ": " + sqlite3_errmsg(db_.get()));
  const auto* text = sqlite3_column_text(raw, 0);
  // A NULL first column also yields an empty string.
  return text ? reinterpret_cast<const char*>(text) : "";
}
