#pragma once
// A session on one embedded database. A database is a folder holding one NAME.sqlite file per
// schema; the session's account (Username) names the schema it logs into. Connecting opens
// <Server>/<Username>.sqlite read-only as the main schema and attaches every other schema file
// of the folder under its own name, so "MNLZ.V_DYN_MNLZ" and a bare "probs" resolve as the
// production SQL expects.
//
// Thread safety: a session may be used by several queries on several threads at once.

#include <memory>
#include <string>

struct sqlite3;

class TOraSession {
 public:
  TOraSession();
  ~TOraSession();
  TOraSession(const TOraSession&) = delete;
  TOraSession& operator=(const TOraSession&) = delete;

  // The database folder (relative paths resolve against the current directory at Connect).
  std::string Server;
  // The folder as error messages name it (as the operator configured it, where Server holds
  // a resolved path); empty: Server.
  std::string ServerShown;
  // The account: the schema whose file becomes the main schema.
  std::string Username;

  // True while the session holds an open connection that has not failed.
  bool Connected() const;
  // Opens the connection when not connected; nothing happens when connected. Throws EOraError
  // naming the path when the folder or the account's file is missing or cannot be opened.
  void Connect();
  // Closes the connection (queries on it must be closed first).
  void Disconnect();

  // For the data-access layer: the engine connection (Connect first). The session keeps
  // ownership; the handle stays valid until Disconnect.
  sqlite3* Handle() const;
  // For the data-access layer: the engine connection with shared ownership (empty when not
  // connected). A query keeps it while it holds statements prepared on it, so a reconnect on
  // another thread never closes a connection under a running query.
  std::shared_ptr<sqlite3> SharedHandle() const;
  // For the data-access layer: a statement failed in a way that means the connection is no
  // longer usable (the file vanished, was replaced or is unreadable); the session then reports
  // itself not connected so the next refresh connects again.
  void MarkBroken();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
