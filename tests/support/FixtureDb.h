#pragma once
// Fixture databases for tests: a database is a folder with one NAME.sqlite file per schema,
// each created from the schema file db/NAME.sql of the source tree.

#include <string>
#include <vector>

#include "TempFolder.h"

class FixtureDb {
 public:
  // Creates a fresh, empty folder under the system's temporary folder and one schema file per
  // name, built from db/NAME.sql. The folder and its files are removed by the destructor.
  explicit FixtureDb(const std::vector<std::string>& schemas);

  // The process-control database (account ASUTP with MNLZ, CNV and EPP beside it).
  static FixtureDb Asutp();
  // The laboratory database (account LAB).
  static FixtureDb Lab();

  // The database folder: what a session's Server names.
  const std::string& Folder() const { return folder_.Path(); }
  // Path of one schema's file.
  std::string SchemaFile(const std::string& schema) const;
  // Runs SQL (any number of statements) on one schema's file, opened writable; fails the
  // current test with the engine's message when a statement fails.
  void Exec(const std::string& schema, const std::string& sql) const;

 private:
  TempFolder folder_{"dynfixture"};
};

// Local wall-clock date and time as a Julian day number, as DATE columns hold it.
double JulianDay(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// The current local wall-clock time as a Julian day number.
double JulianNow();
// The folder holding the schema files (db/ of the source tree).
std::string SchemaDir();
