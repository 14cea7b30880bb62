#pragma once
// Helpers for the data-access tests: a connected session on a fixture database, a query's
// whole result as field texts, a query refreshed as a converter refreshes it, and a wait for what a
// session notices within a bounded time.

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FixtureDb.h"
#include "platform/db/TOraQuery.h"
#include "platform/db/TOraSession.h"
#include "platform/rtl/Exceptions.h"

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

// Asks condition every 10 ms until it holds or the deadline passes; whether it held. A generous
// upper bound for what a session notices within about a second, never a measure of time.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::steady_clock::duration deadline = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// One long-lived query refreshed as a converter refreshes it: connect when not connected,
// close, open, read.
class Refresher {
 public:
  Refresher(TOraSession& session, const std::string& sql) : session_(session) {
    query_.Session = &session;
    query_.SQL().Add(sql);
  }
  ResultRows Refresh() {
    if (!session_.Connected()) session_.Connect();
    query_.Close();
    query_.Open();
    return ReadAll(query_);
  }
  // The error of a refresh that fails; empty when it succeeds.
  std::string FailureOfRefresh() {
    try {
      Refresh();
      return {};
    } catch (const EDatabaseError& error) {
      return error.what();
    }
  }

 private:
  TOraSession& session_;
  TOraQuery query_;
};
