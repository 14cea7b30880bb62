/*
 * Holds the rows of a statement in one of two modes. Read steps the whole statement at once into
 * rows_, and cursor_ moves freely over them. Start keeps only one row slot, which StepForward
 * refills as Next advances (forward-only). Both modes reset the statement and clear its bindings
 * when stepping ends. A failure after some rows are read in full mode is stored in pendingFailure_
 * and thrown only when Next moves past the last row.
 */
#include "platform/db/QueryResult.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "platform/db/EngineErrors.h"
#include "platform/db/EngineHandles.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The engine's failure as the exception ThrowEngineError raises, held for later.
std::exception_ptr EngineFailure(int resultCode, const std::string& message) {
  // Raising and catching at once stores the exception of the same type that ThrowEngineError
  // raises for an immediate failure.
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
  // The message is read before sqlite3_reset, while it still describes this step's failure.
  std::string message = rc == SQLITE_OK ? std::string() : std::string(sqlite3_errmsg(db));
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (rc == SQLITE_OK) return rc;
  // With no rows read, the failure is raised now; otherwise the rows are delivered first.
  if (rows_.empty()) ThrowEngineError(rc, message);
  pendingFailure_ = EngineFailure(rc, message);
  return rc;
}

void QueryResult::Start(sqlite3_stmt* statement) {
  Clear();
  forward_ = true;
  stepping_ = statement;
  // The empty row is the single slot that StepForward fills; with no first row it is dropped, so
  // Value returns nullptr.
  rows_.emplace_back();
  if (!StepForward()) rows_.clear();
}

bool QueryResult::StepForward() {
  sqlite3* db = sqlite3_db_handle(stepping_);
  ConnectionLock lock(db);
  const int rc = sqlite3_step(stepping_);
  if (rc == SQLITE_ROW) {
    Row& row = rows_.front();
    const int count = sqlite3_column_count(stepping_);
    // Resizing keeps the existing values, so ReadFrom can reuse their text buffers from the row
    // before.
    row.resize(static_cast<std::size_t>(count));
    for (int column = 0; column < count; ++column) {
      row[static_cast<std::size_t>(column)].ReadFrom(stepping_, column);
    }
    return true;
  }
  const std::string message = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db);
  sqlite3_reset(stepping_);
  sqlite3_clear_bindings(stepping_);
  // stepping_ is nulled before any throw, so Clear and Next do not step or reset the statement
  // again.
  stepping_ = nullptr;
  if (rc != SQLITE_DONE) ThrowEngineError(rc, message);
  return false;
}

void QueryResult::First() {
  // A forward-only result can only stay on its first row, where cursor_ is 0.
  if (forward_ && cursor_ != 0) {
    throw EDatabaseError("A forward-only result cannot move back to its first row");
  }
  cursor_ = 0;
}

void QueryResult::Clear() {
  if (stepping_) {
    sqlite3_reset(stepping_);
    sqlite3_clear_bindings(stepping_);
    stepping_ = nullptr;
  }
  forward_ = false;
  rows_.clear();
  rows_.shrink_to_fit();
  cursor_ = 0;
  pendingFailure_ = nullptr;
}

const FieldValue* QueryResult::Value(int column) const {
  // In forward mode the current row is always the front slot; cursor_ only counts the moves.
  if (forward_) return rows_.empty() ? nullptr : &rows_.front()[static_cast<std::size_t>(column)];
  if (cursor_ >= rows_.size()) return nullptr;
  return &rows_[cursor_][static_cast<std::size_t>(column)];
}

const FieldValue* QueryResult::FirstRowValue(int column) const {
  if (rows_.empty()) return nullptr;
  return &rows_.front()[static_cast<std::size_t>(column)];
}

void QueryResult::Next() {
  if (forward_) {
    if (rows_.empty()) return;
    ++cursor_;
    bool more = false;
    try {
      more = stepping_ && StepForward();
    } catch (...) {
      // On a stepping failure the result reads as ended before the error is passed on.
      rows_.clear();
      throw;
    }
    if (!more) rows_.clear();
    return;
  }
  if (cursor_ >= rows_.size()) return;
  ++cursor_;
  if (cursor_ < rows_.size() || !pendingFailure_) return;
  // exchange empties the slot, so the stored failure is thrown only once.
  std::rethrow_exception(std::exchange(pendingFailure_, nullptr));
}
