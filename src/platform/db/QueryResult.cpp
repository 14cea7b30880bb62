#include "platform/db/QueryResult.h"

#include <sqlite3.h>

#include "platform/db/EngineErrors.h"

namespace {

// Holds a connection's mutex, so the steps, the rows and the error message belong together
// while other threads use the same connection.
class ConnectionLock {
 public:
  explicit ConnectionLock(sqlite3* db) : mutex_(sqlite3_db_mutex(db)) {
    sqlite3_mutex_enter(mutex_);
  }
  ~ConnectionLock() { sqlite3_mutex_leave(mutex_); }
  ConnectionLock(const ConnectionLock&) = delete;
  ConnectionLock& operator=(const ConnectionLock&) = delete;

 private:
  sqlite3_mutex* mutex_;
};

}  // namespace

bool IsConnectionFailure(int resultCode) {
  switch (resultCode & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return true;
    default:
      return false;
  }
}

void QueryResult::Read(sqlite3_stmt* statement, bool& connectionBroken) {
  Clear();
  sqlite3* db = sqlite3_db_handle(statement);
  ConnectionLock lock(db);
  const int count = sqlite3_column_count(statement);
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    Row row;
    row.reserve(static_cast<std::size_t>(count));
    for (int column = 0; column < count; ++column)
      row.push_back(FieldValue::Read(statement, column));
    rows_.push_back(std::move(row));
  }
  connectionBroken = rc != SQLITE_DONE && IsConnectionFailure(rc);
  if (rc != SQLITE_DONE) {
    pendingError_ = sqlite3_errmsg(db);
    pendingCode_ = rc;
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (pendingError_ && rows_.empty()) {
    std::string message = std::move(*pendingError_);
    pendingError_.reset();
    ThrowEngineError(pendingCode_, message);
  }
}

void QueryResult::Clear() {
  rows_.clear();
  rows_.shrink_to_fit();
  cursor_ = 0;
  pendingError_.reset();
}

const FieldValue* QueryResult::Value(int column) const {
  if (cursor_ >= rows_.size()) return nullptr;
  return &rows_[cursor_][static_cast<std::size_t>(column)];
}

const FieldValue* QueryResult::FirstRowValue(int column) const {
  if (rows_.empty()) return nullptr;
  return &rows_.front()[static_cast<std::size_t>(column)];
}

void QueryResult::Next() {
  if (cursor_ >= rows_.size()) return;
  ++cursor_;
  if (cursor_ < rows_.size() || !pendingError_) return;
  std::string message = std::move(*pendingError_);
  pendingError_.reset();
  ThrowEngineError(pendingCode_, message);
}
