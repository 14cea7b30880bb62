#include "platform/db/StatementCache.h"

#include <sqlite3.h>

#include "platform/db/EngineErrors.h"
#include "platform/rtl/Exceptions.h"

PreparedStatement::PreparedStatement(std::string sqlText, TranslatedSql translatedSql,
                                     sqlite3_stmt* handle)
    : sql(std::move(sqlText)), translated(std::move(translatedSql)), statement(handle) {}

PreparedStatement::~PreparedStatement() { sqlite3_finalize(statement); }

PreparedStatement& StatementCache::Get(const std::shared_ptr<sqlite3>& db, const std::string& sql) {
  if (db != connection_) {
    entries_.clear();
    connection_ = db;
  }
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if ((*it)->sql != sql) continue;
    entries_.splice(entries_.begin(), entries_, it);
    return *entries_.front();
  }
  entries_.push_front(Prepare(db.get(), sql));
  while (entries_.size() > capacity_) entries_.pop_back();
  return *entries_.front();
}

std::unique_ptr<PreparedStatement> StatementCache::Prepare(sqlite3* db, const std::string& sql) {
  TranslatedSql translated = TranslateOracleSql(sql);
  sqlite3_stmt* statement = nullptr;
  std::string message;
  int rc = SQLITE_OK;
  {
    // Holding the connection's mutex keeps another thread's error from replacing ours.
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    rc = sqlite3_prepare_v3(db, translated.text.c_str(), static_cast<int>(translated.text.size()),
                            SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK) message = sqlite3_errmsg(db);
    sqlite3_mutex_leave(mutex);
  }
  if (!message.empty()) {
    sqlite3_finalize(statement);
    ThrowEngineError(rc, message);
  }
  if (!statement) throw EOraError("The SQL text holds no statement");
  if (!sqlite3_stmt_readonly(statement)) {
    sqlite3_finalize(statement);
    throw EOraError("The database is read-only: a statement that writes is refused");
  }
  return std::make_unique<PreparedStatement>(sql, std::move(translated), statement);
}
