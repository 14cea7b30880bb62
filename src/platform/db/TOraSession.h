#pragma once
// A session on one embedded database. A database is a folder holding one NAME.sqlite file per
// schema; the session's account (Username) names the schema it logs into. Connecting opens
// <Server>/<Username>.sqlite read-only as the main schema and attaches every other schema file
// of the folder under its own name, so "MNLZ.V_DYN_MNLZ" and a bare "probs" resolve as the
// production SQL expects. Every file is opened read-only: the session never writes one. A file in
// WAL mode is read while another process writes it; its "-shm" beside it must exist or the
// session must be allowed to create it (the engine keeps the readers' shared index there).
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

  // True while the session holds an open connection that has not failed and whose folder and
  // schema files are, as far as last seen, the ones it connected to. The folder and files are
  // looked at at most once a second (SchemaFolderWatch), so a change shows within about that.
  bool Connected() const;
  // Opens the connection when not connected; nothing happens when connected. Throws EOraError
  // naming the path when the folder or the account's file is missing or cannot be opened, and
  // naming the "-journal" file when a schema file has a hot journal beside it.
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
  // For the data-access layer: a statement on `stale` found the connection's schema out of date
  // with its files (IsStaleSchemaFailure). Connects anew, unless another thread already did (the
  // session then holds another connection that has not failed), and returns the connection to
  // retry on. Queries still running on `stale` keep it open until they let go. Throws EOraError
  // as Connect does; the session is then not connected.
  std::shared_ptr<sqlite3> Reconnect(const std::shared_ptr<sqlite3>& stale);
  // For the data-access layer: after a hot-journal failure of a statement (IsHotJournalFailure),
  // the message that names the "-journal" file found beside one of the connected schema files;
  // empty when no such file is there.
  std::string HotJournalMessage() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
