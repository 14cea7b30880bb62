#pragma once
// A hot journal beside a database file, as a writer that crashed inside its transaction leaves
// it, and its rolling back, as that writer does when it opens the file again.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace hot_journal {

inline void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  ASSERT_EQ(rc, SQLITE_OK) << (error ? error : "");
}

}  // namespace hot_journal

// The journal text the session's message ends with, after the schema file's name.
inline const std::string kHotJournalMessage =
    "-journal: a hot journal of an interrupted write; its writer must roll it back before this "
    "file can be read";

// Leaves the journal of a real transaction on the file beside it: copied while the transaction
// is open and put back once the writer has rolled back and gone. (Without synchronous writes the
// journal is valid from its first write on; otherwise only once the writer syncs it.)
inline void LeaveHotJournal(const std::string& file) {
  namespace fs = std::filesystem;
  const std::string journal = file + "-journal";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  hot_journal::Exec(db,
                    "PRAGMA journal_mode = DELETE; PRAGMA synchronous = OFF; BEGIN;"
                    "CREATE TABLE interrupted (x);");
  fs::copy_file(journal, journal + ".crashed");
  hot_journal::Exec(db, "ROLLBACK");
  sqlite3_close(db);
  ASSERT_FALSE(fs::exists(journal));
  fs::rename(journal + ".crashed", journal);
  ASSERT_GT(fs::file_size(journal), 0u);
}

// The writer's part: a connection that may write opens the file and rolls the journal back.
inline void RollBackHotJournal(const std::string& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // A reader that is just looking at the file holds it for a moment.
  sqlite3_busy_timeout(db, 5000);
  hot_journal::Exec(db, "SELECT count(*) FROM sqlite_schema");
  sqlite3_close(db);
  ASSERT_FALSE(std::filesystem::exists(file + "-journal"));
}
