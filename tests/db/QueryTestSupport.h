#pragma once
// Helpers for the data-access tests: a connected session on a fixture database, and a query's
// whole result as field texts.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FixtureDb.h"
#include "platform/db/TOraQuery.h"
#include "platform/db/TOraSession.h"

// A Julian day number as an SQL number literal (ten decimals: well below a second).
inline std::string Literal(double julianDay) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10f", julianDay);
  return text;
}

// A connected session on a fixture database, logged into one account.
inline std::unique_ptr<TOraSession> ConnectTo(const FixtureDb& db, const std::string& account) {
  auto session = std::make_unique<TOraSession>();
  session->Server = db.Folder();
  session->Username = account;
  session->Connect();
  return session;
}

using ResultRows = std::vector<std::vector<std::string>>;

// Reads every row from the first on, each as the field texts in result order.
inline ResultRows ReadAll(TOraQuery& query) {
  ResultRows rows;
  for (query.First(); !query.Eof(); query.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < query.FieldCount(); ++i) row.push_back(query.Fields(i).AsString());
    rows.push_back(std::move(row));
  }
  return rows;
}

// The result's field names in order.
inline std::vector<std::string> FieldNames(const TOraQuery& query) {
  std::vector<std::string> names;
  for (int i = 0; i < query.FieldCount(); ++i) names.push_back(query.Fields(i).FieldName());
  return names;
}

// Runs a SQL text (one line) on a session and returns all rows as field texts.
inline ResultRows RunSql(TOraSession& session, const std::string& sql) {
  TOraQuery query;
  query.Session = &session;
  query.SQL().Add(sql);
  query.Open();
  return ReadAll(query);
}
