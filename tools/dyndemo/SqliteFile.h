#pragma once
// A writable SQLite database file and its prepared statements, closed on destruction.
// Failures raise Exception with the engine's message and the file's path.

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, const std::string& sql);

  // Binds a 1-based parameter; an empty optional binds NULL.
  void BindInt(int index, long long value);
  void BindDouble(int index, std::optional<double> value);
  void BindText(int index, const std::string& value);
  // Runs the statement to completion and resets it for the next set of values.
  void Execute();

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  void Check(int rc) const;

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

class SqliteFile {
 public:
  // Opens (creating when missing) the database file at path, read-write. One thread at a time
  // uses a file and its statements.
  explicit SqliteFile(const std::string& path);

  // Runs any number of statements.
  void Exec(const std::string& sql);
  // The first column of the first row of one statement, as text; empty when there is no row.
  std::string QueryText(const std::string& sql);
  SqliteStatement Prepare(const std::string& sql);
  const std::string& Path() const { return path_; }

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };

  std::string path_;
  std::unique_ptr<sqlite3, Closer> db_;
};

// A write transaction on a file: BEGIN IMMEDIATE at construction, rolled back at destruction
// unless committed.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteFile& file) : file_(file) { file_.Exec("BEGIN IMMEDIATE"); }
  ~SqliteTransaction() {
    if (open_) {
      try {
        file_.Exec("ROLLBACK");
      } catch (...) {  // the engine has already rolled back
      }
    }
  }
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  void Commit() {
    file_.Exec("COMMIT");
    open_ = false;
  }

 private:
  SqliteFile& file_;
  bool open_ = true;
};
