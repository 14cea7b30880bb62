/*
 * Gives the tests a scratch folder and one-shot read-only queries on SQLite files. ScratchFolder
 * names each folder by process id and a counter, empties it on creation and removes it on
 * destruction. QueryRows opens the file, runs one statement and turns every cell into text.
 * QueryValue takes the first cell of that result, and QueryNumber wraps the statement so the
 * engine prints the value as a full-precision number. Each query opens and closes its own
 * connection, so calls share no state.
 */
#include "DemoDbReader.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  // The counter and the pid keep folders of one process, and of parallel test processes, apart:
  // the third folder of pid 4121 is dyndemo-test-4121-2.
  static std::atomic<int> counter{0};
  path_ = fs::temp_directory_path() /
          ("dyndemo-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  // Removing first clears anything left by an earlier process with the same pid, so the folder
  // starts empty.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps the destructor from throwing; a removal failure is ignored.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<Row> QueryRows(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // On an allocation failure db stays null, and sqlite3_close accepts null.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file.string() + ": " + message);
  }
  sqlite3_stmt* statement = nullptr;
  std::vector<Row> rows;
  // Only the first statement runs, since the tail is not read. A prepare failure skips the loop
  // and reaches the throw below.
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
    Row row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const auto* text = sqlite3_column_text(statement, i);
      // A SQL NULL becomes the text "NULL", so it cannot be told apart from a stored text "NULL".
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(std::move(row));
    // Resetting rc lets the loop condition step again.
    rc = SQLITE_OK;
  }
  // The message is copied before finalize and close free the connection.
  const std::string message = sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  // Any end other than SQLITE_DONE throws with the statement and drops the rows read so far.
  if (rc != SQLITE_DONE) throw std::runtime_error(file.string() + ": " + message + " in " + sql);
  return rows;
}

std::string QueryValue(const fs::path& file, const std::string& sql) {
  const auto rows = QueryRows(file, sql);
  if (rows.empty() || rows.front().empty()) throw std::runtime_error("no value from " + sql);
  return rows.front().front();
}

double QueryNumber(const fs::path& file, const std::string& sql) {
  // Read as a double from the engine: its text form keeps only 15 significant digits.
  const std::string exact = "SELECT printf('%!.17g', (" + sql + "))";
  // The statement becomes a scalar sub-select, so it must yield one value; stod throws if the
  // printed text is not a number.
  return std::stod(QueryValue(file, exact));
}
