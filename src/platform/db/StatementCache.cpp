/*
 * Keeps a connection's prepared statements in use order: Get moves a found text to the front,
 * while a new text is translated, prepared, refused if it writes, pushed to the front and the back
 * trimmed to capacity.
 */
#include "platform/db/StatementCache.h"

#include <sqlite3.h>

#include "platform/db/EngineErrors.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Prepares text on db. Throws EOraError with the engine's message and result code.
StatementHandle PrepareStatement(sqlite3* db, const std::string& text) {
  // Holding the connection's mutex keeps another thread's failure from replacing our message.
  ConnectionLock lock(db);
  sqlite3_stmt* prepared = nullptr;
  const int rc = sqlite3_prepare_v3(db, text.c_str(), static_cast<int>(text.size()),
                                    SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
  // Wrapped before the check, so the handle owns the statement even when the throw follows.
  StatementHandle statement(prepared);
  if (rc != SQLITE_OK) ThrowEngineError(rc, sqlite3_errmsg(db));
  return statement;
}

}  // namespace

PreparedStatement& StatementCache::Get(const std::shared_ptr<sqlite3>& db, const std::string& sql) {
  if (db != connection_) {
    // Cleared before connection_ changes, so the old statements are finalized while their
    // connection is still held.
    entries_.clear();
    connection_ = db;
  }
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if ((*it)->sql != sql) continue;
    entries_.splice(entries_.begin(), entries_, it);
    return *entries_.front();
  }
  // With capacity 8, a ninth distinct text lands at the front and the least recently used entry is
  // dropped.
  entries_.push_front(Prepare(db.get(), sql));
  while (entries_.size() > capacity_) entries_.pop_back();
  return *entries_.front();
}

std::unique_ptr<PreparedStatement> StatementCache::Prepare(sqlite3* db, const std::string& sql) {
  TranslatedSql translated = TranslateOracleSql(sql);
  StatementHandle statement = PrepareStatement(db, translated.text);
  if (!statement) throw EOraError("The SQL text holds no statement");
  if (!sqlite3_stmt_readonly(statement.get())) {
    throw EOraError("The database is read-only: a statement that writes is refused");
  }
  return std::make_unique<PreparedStatement>(sql, std::move(translated), std::move(statement));
}
