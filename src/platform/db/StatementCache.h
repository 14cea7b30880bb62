#pragma once
// The prepared statements of one query, keyed by the query's SQL text, most recently used
// first and bounded in number (a query whose text changed with every request, such as one with
// a value written into its text, would otherwise keep a statement for every text it ever ran;
// values are bound instead, so a query's texts are few and each is prepared once).

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "platform/db/EngineHandles.h"
#include "platform/db/OracleDialect.h"

struct sqlite3;

// A translated and prepared statement, the one owner of its statement handle.
struct PreparedStatement {
  PreparedStatement(std::string sqlText, TranslatedSql translatedSql, StatementHandle handle)
      : sql(std::move(sqlText)), translated(std::move(translatedSql)), handle_(std::move(handle)) {}

  sqlite3_stmt* Statement() const { return handle_.get(); }

  const std::string sql;  // the text as the query holds it
  const TranslatedSql translated;

 private:
  const StatementHandle handle_;
};

class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}

  // The statement for a text on a connection: the cached one, or a new one translated and
  // prepared now. Statements prepared on another connection (the session reconnected) are
  // dropped, and that connection is let go. The cache keeps the connection while it holds
  // statements on it. Throws EOraError with the engine's message when preparing fails, and for a
  // statement that would write. The statement stays owned by the cache.
  PreparedStatement& Get(const std::shared_ptr<sqlite3>& db, const std::string& sql);

  std::size_t Size() const { return entries_.size(); }

 private:
  std::unique_ptr<PreparedStatement> Prepare(sqlite3* db, const std::string& sql);
  std::size_t capacity_;
  std::shared_ptr<sqlite3> connection_;  // declared first: outlives the statements
  std::list<std::unique_ptr<PreparedStatement>> entries_;
};
