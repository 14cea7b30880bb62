#pragma once
// A query on a TOraSession: SQL text as a line list, named parameters, and a result read row by
// row with its fields in result order. The SQL is the Oracle dialect the production databases
// speak; the layer translates it for the embedded engine (see OracleDialect.h). Its fields
// (TField.h) and parameters (TOraParam.h) come with this header.
//
// Thread safety: one query is used by one thread at a time (its owner serializes); different
// queries on one session may run on different threads at once.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/TField.h"
#include "platform/db/TFieldType.h"
#include "platform/db/TOraParam.h"
#include "platform/rtl/TStringList.h"

class TOraSession;
struct sqlite3;
struct PreparedStatement;

class TOraQuery {
 public:
  TOraQuery();
  ~TOraQuery();
  TOraQuery(const TOraQuery&) = delete;
  TOraQuery& operator=(const TOraQuery&) = delete;

  TOraSession* Session = nullptr;  // not owned
  bool ReadOnly = false;
  bool CachedUpdates = false;
  // Forward-only reading: Open reads the first row only and Next the next one from the
  // engine, keeping no other row (First only while on the first row). The read holds the
  // files' shared lock until the last row has been passed or the query closes, so a reader
  // reads on to the end at once. Off: Open reads and keeps the whole result.
  bool UniDirectional = false;

  // The SQL text, one entry per line. Any change closes the query and rebuilds the parameter
  // list from the new text: a parameter whose name (without regard to case) still occurs keeps
  // its value and type; one that no longer occurs is dropped; a new one starts without value.
  TStringList& SQL() { return sql_; }
  const TStringList& SQL() const { return sql_; }

  // Declares a parameter with a type and no value, as stored with the query (ParamData). The
  // declaration counts as the parameter's state when the text names it.
  void DeclareParam(const std::string& name, TFieldType type);
  // The parameters the current text names, in order of first occurrence.
  std::vector<TOraParam>& Params() { return params_; }
  // Finds a parameter without regard to case; throws EDatabaseError "Parameter '<name>' not
  // found" for an unknown name.
  TOraParam& ParamByName(std::string_view name);

  // Executes the SQL with the parameters' current values and positions on the first row.
  // Throws EOraError with the engine's or the layer's message and the engine's result code; the
  // query stays closed then. When that code (or the code of a failure after the first row,
  // raised later by Next) means the connection itself failed, the session is marked broken.
  // When the connection's schema is out of date with its files (a table or column missing, a
  // schema file changed in place), the session reconnects and the statement runs once more;
  // a second failure is thrown. A hot journal beside a schema file fails with a message that
  // names the journal. The session must be connected. A statement that would write fails.
  void Open();
  // Releases the result; nothing happens when closed.
  void Close();
  bool Active() const;

  // Row navigation over the current result. Open reads the whole result and ends the read at
  // once, so an open query holds no lock on the database files; First rewinds without
  // executing again. When the engine fails after some rows, Open delivers those rows and Next
  // throws the EOraError on moving past the last of them.
  void First();
  void Next();
  // True when there is no current row (empty result, or moved past the last row).
  bool Eof() const;

  // The fields of the result, in result order (empty while closed).
  int FieldCount() const;
  const TField& Fields(int index) const;
  // Finds a field without regard to case; throws EDatabaseError "Field '<name>' not found".
  const TField& FieldByName(std::string_view name) const;

 private:
  struct Impl;
  // Rebuilds the parameter list from the SQL text, keeping the values of names that remain.
  void RebuildParams();
  // Executes on one connection of the session (Open's work, without the retry).
  void OpenOn(const std::shared_ptr<sqlite3>& db);
  void BindParams(const PreparedStatement& prepared);
  void BuildFields();

  std::unique_ptr<Impl> impl_;
  TStringList sql_;
  std::vector<TOraParam> params_;
  std::vector<TField> fields_;
};
