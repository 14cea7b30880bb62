#include "platform/db/QueryResult.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "platform/db/EngineErrors.h"
#include "platform/db/EngineHandles.h"

namespace {

// The engine's failure as the exception ThrowEngineError raises, held for later.
std::exception_ptr EngineFailure(int resultCode, const std::string& message) {
  try {
    ThrowEngineError(resultCode, message);
  } catch (...) {
    return std::current_exception();
  }
}

}  // namespace

int QueryResult::Read(sqlite3_stmt* statement) {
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
  if (rc == SQLITE_DONE) rc = SQLITE_OK;
  std::string message = rc == SQLITE_OK ? std::string() : std::string(sqlite3_errmsg(db));
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (rc == SQLITE_OK) return rc;
  if (rows_.empty()) ThrowEngineError(rc, message);
  pendingFailure_ = EngineFailure(rc, message);
  return rc;
}

void QueryResult::Clear() {
  rows_.clear();
  rows_.shrink_to_fit();
  cursor_ = 0;
  pendingFailure_ = nullptr;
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
  if (cursor_ < rows_.size() || !pendingFailure_) return;
  std::rethrow_exception(std::exchange(pendingFailure_, nullptr));
}
