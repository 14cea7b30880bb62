#pragma once
// The rows of one execution of a statement with a cursor over them: read whole and kept (Read),
// or read one at a time as the cursor moves, only the current row kept (Start).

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
  // Runs a bound statement up to its first row only (forward-only reading): Next steps the
  // statement to the next row, reusing the row's buffers, and the statement is reset when the
  // last row has been passed, when a step fails, or on Clear; until then it holds the files'
  // shared lock, so the reader reads on to the end at once. A failure before the first row
  // throws as Read does; a failure of a later step is raised by the Next that makes it.
  void Start(sqlite3_stmt* statement);
  // Drops the rows and resets a statement that is still being read forward.
  void Clear();

  // The value of a column in the current row; nullptr when there is no current row.
  const FieldValue* Value(int column) const;
  const FieldValue* FirstRowValue(int column) const;

  // Back to the first row. Forward-only reading cannot go back: there it raises EDatabaseError
  // unless the cursor is still on the first row.
  void First();
  // Moves to the next row; moving past the last row raises the failure that ended the
  // result, if any (once).
  void Next();
  bool Eof() const { return forward_ ? rows_.empty() : cursor_ >= rows_.size(); }

 private:
  using Row = std::vector<FieldValue>;
  std::vector<Row> rows_;
  std::size_t cursor_ = 0;             // index of the current row; rows_.size() at the end
  std::exception_ptr pendingFailure_;  // the failure that ended the read after some rows
  sqlite3_stmt* stepping_ = nullptr;   // forward-only: the statement still being read, not owned
  bool forward_ = false;               // the rows are read forward only: rows_ holds one
  // Steps stepping_ into rows_[0]; false (and the statement reset) at the end. Throws the
  // engine's failure after resetting.
  bool StepForward();
};
