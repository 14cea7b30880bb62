#pragma once
// The rows of one execution of a statement, read whole and kept, with a cursor over them.

#include <cstddef>
#include <exception>
#include <vector>

#include "platform/db/FieldValue.h"

struct sqlite3_stmt;

class QueryResult {
 public:
  // Runs a bound statement to its end, keeping every row, and resets it at once: an
  // unfinished read would hold the files' shared lock between refreshes and block the process
  // that updates them. A failure before the first row throws EOraError (EOraBusyError while the
  // database stays locked) carrying the engine's result code. A failure after the first row is
  // kept for Next, and its result code is returned; SQLITE_OK (0) when the read completed.
  int Read(sqlite3_stmt* statement);
  void Clear();

  // The value of a column in the current row; nullptr when there is no current row.
  const FieldValue* Value(int column) const;
  const FieldValue* FirstRowValue(int column) const;

  void First() { cursor_ = 0; }
  // Moves to the next row; moving past the last row raises the failure that ended the
  // result, if any (once).
  void Next();
  bool Eof() const { return cursor_ >= rows_.size(); }

 private:
  using Row = std::vector<FieldValue>;
  std::vector<Row> rows_;
  std::size_t cursor_ = 0;             // index of the current row; rows_.size() at the end
  std::exception_ptr pendingFailure_;  // the failure that ended the read after some rows
};
