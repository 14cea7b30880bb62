/*
 * Creates the fixture databases. Each schema name becomes one .sqlite file in a fresh temporary
 * folder, built by running db/NAME.sql from SchemaDir. Exec runs later statements on one schema's
 * file and both fails the test and rethrows on error. JulianDay and JulianNow convert local times
 * to the Julian day numbers that DATE columns hold, using the platform's conversion.
 */
#include "FixtureDb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/rtl/JulianDay.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs SQL on a database file opened read-write (created when missing).
void ExecOnFile(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // sqlite3_open can leave db null on out of memory, which is why the message has a fallback and
  // the handle is closed in any case.
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file + ": " + message);
  }
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The message is copied before sqlite3_free releases its buffer.
  std::string message = error ? error : "";
  sqlite3_free(error);
  // The connection is closed before throwing, so a failure never leaves the file open.
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(file + ": " + message);
}

}  // namespace

std::string SchemaDir() {
  // The DYN_SOURCE_DIR environment variable overrides the folder built in as DYN_SCHEMA_DIR.
  if (const char* source = std::getenv("DYN_SOURCE_DIR")) return std::string(source) + "/db";
  return DYN_SCHEMA_DIR;
}

FixtureDb::FixtureDb(const std::vector<std::string>& schemas) {
  for (const auto& schema : schemas) {
    // Opening a missing schema file creates it, so each schema's SQL builds a new database file.
    ExecOnFile(SchemaFile(schema), ReadFile(fs::path(SchemaDir()) / (schema + ".sql")));
  }
}

FixtureDb FixtureDb::Asutp() { return FixtureDb({"ASUTP", "MNLZ", "CNV", "EPP"}); }

FixtureDb FixtureDb::Lab() { return FixtureDb({"LAB"}); }

std::string FixtureDb::SchemaFile(const std::string& schema) const {
  return folder_.File(schema + ".sqlite");
}

void FixtureDb::Exec(const std::string& schema, const std::string& sql) const {
  try {
    ExecOnFile(SchemaFile(schema), sql);
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what();
    // The rethrow stops the caller too, not just marks the test as failed.
    throw;
  }
}

double JulianDay(int year, int month, int day, int hour, int minute, int second) {
  return JulianDayFromCivil(year, month, day, hour, minute, second);
}

double JulianNow() { return LocalJulianDay(std::time(nullptr)); }
