#pragma once
// Owners of the engine's handles and of a connection's mutex. Each connection and each prepared
// statement has exactly one owner, which closes or finalizes it when it goes; nothing else frees
// a handle by hand.

#include <sqlite3.h>

#include <memory>

struct CloseConnection {
  // Closes once every statement prepared on the connection is finalized (sqlite3_close_v2).
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
// A connection with one owner; moves into a std::shared_ptr (keeping its deleter) when several
// holders must keep it open.
using ConnectionHandle = std::unique_ptr<sqlite3, CloseConnection>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
// A prepared statement with one owner.
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Holds a connection's mutex for a scope, so that a statement's steps, its rows and the
// connection's error message belong together while other threads use the same connection.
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
