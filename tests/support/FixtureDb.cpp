#include "FixtureDb.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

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
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file + ": " + message);
  }
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(file + ": " + message);
}

}  // namespace

std::string SchemaDir() {
  if (const char* source = std::getenv("DYN_SOURCE_DIR")) return std::string(source) + "/db";
  return DYN_SCHEMA_DIR;
}

FixtureDb::FixtureDb(const std::vector<std::string>& schemas) {
  std::string pattern = (fs::temp_directory_path() / "dynfixture-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  folder_ = pattern;
  for (const auto& schema : schemas) {
    ExecOnFile(SchemaFile(schema), ReadFile(fs::path(SchemaDir()) / (schema + ".sql")));
  }
}

FixtureDb::~FixtureDb() {
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

FixtureDb::FixtureDb(FixtureDb&& other) noexcept : folder_(std::move(other.folder_)) {
  other.folder_.clear();
}

FixtureDb FixtureDb::Asutp() { return FixtureDb({"ASUTP", "MNLZ", "CNV", "EPP"}); }

FixtureDb FixtureDb::Lab() { return FixtureDb({"LAB"}); }

std::string FixtureDb::SchemaFile(const std::string& schema) const {
  return folder_ + "/" + schema + ".sqlite";
}

void FixtureDb::Exec(const std::string& schema, const std::string& sql) const {
  try {
    ExecOnFile(SchemaFile(schema), sql);
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what();
    throw;
  }
}

double JulianDay(int year, int month, int day, int hour, int minute, int second) {
  // Fliegel and Van Flandern's day number of the civil date, then the time of day;
  // a Julian day begins at noon.
  int a = (14 - month) / 12;
  int y = year + 4800 - a;
  int m = month + 12 * a - 3;
  long jdn = day + (153 * m + 2) / 5 + 365L * y + y / 4 - y / 100 + y / 400 - 32045;
  return static_cast<double>(jdn) - 0.5 + (hour * 3600 + minute * 60 + second) / 86400.0;
}

double JulianNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return JulianDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min, local.tm_sec);
}
