// The ceiling of the converter routes and the query plans of the chemistry route.
//
//   bench_query_loop tovrel|dynmnlz ASUTP_DIR SECONDS
//       opens, reads every field of every row and closes the route's stored query serially on
//       one session for SECONDS and prints "queries/s N"
//   bench_query_loop him LAB_DIR SECONDS NPL
//       the same with the chemistry query in heat-number mode for heat NPL, rows 0 to 10 (the
//       ceiling of a "him?npl=NPL" request)
//   bench_query_loop plans LAB_DIR
//       prints the engine's query plan of the chemistry query in day mode and in heat mode

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "data/StoredQueries.h"
#include "platform/db/Allocator.h"
#include "platform/db/OracleDialect.h"
#include "platform/db/TOraQuery.h"
#include "platform/db/TOraSession.h"
#include "platform/rtl/Exceptions.h"
#include "service/HimSelection.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads every field of every row as text, as a converter's build does.
std::size_t ReadAll(TOraQuery& query) {
  std::size_t bytes = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    for (int i = 0; i < query.FieldCount(); ++i) bytes += query.Fields(i).AsString().size();
  }
  return bytes;
}

int QueryLoop(const std::vector<std::string>& sql, const std::string& folder, double seconds,
              const char* account = "ASUTP") {
  TOraSession session;
  session.Server = folder;
  session.Username = account;
  session.Connect();
  TOraQuery query;
  query.Session = &session;
  query.SQL().Assign(sql);
  for (TOraParam& param : query.Params()) {
    param.SetAsInteger(param.Name() == "rowEnd" ? 10 : 0);  // the route's default row range
  }
  std::size_t runs = 0;
  std::size_t bytes = 0;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    query.Close();
    query.Open();
    bytes += ReadAll(query);
    ++runs;
  }
  query.Close();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("queries/s %.0f\nbytes/run %zu\n", static_cast<double>(runs) / elapsed,
              runs ? bytes / runs : 0);
  return 0;
}

std::vector<std::string> HimLines(const std::string& selectionLine) {
  std::vector<std::string> lines = HimSql();
  lines[HimSelectionLine] = selectionLine;
  return lines;
}

std::string HimText(const std::string& selectionLine) {
  const std::vector<std::string> lines = HimLines(selectionLine);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

void PrintPlan(sqlite3* db, const std::string& title, const std::string& oracleSql) {
  const std::string sql = "EXPLAIN QUERY PLAN " + TranslateOracleSql(oracleSql).text;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    throw Exception(std::string("cannot explain: ") + sqlite3_errmsg(db));
  }
  std::cout << title << "\n";
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const int parent = sqlite3_column_int(statement, 1);
    std::cout << "  " << (parent ? "  " : "")
              << reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)) << "\n";
  }
  sqlite3_finalize(statement);
}

int Plans(const std::string& folder) {
  TOraSession session;
  session.Server = folder;
  session.Username = "LAB";
  session.Connect();
  PrintPlan(session.Handle(), "day mode:", HimText(HimDayLine));
  PrintPlan(session.Handle(), "heat mode:", HimText(him_selection::HeatLine(212345)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TuneAllocatorForQueries();  // as the server does, before any thread
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "tovrel") {
      return QueryLoop(TovrelSql(), args[1], std::atof(args[2].c_str()));
    }
    if (args.size() == 3 && args[0] == "dynmnlz") {
      return QueryLoop(DynMnlzSql(), args[1], std::atof(args[2].c_str()));
    }
    if (args.size() == 4 && args[0] == "him") {
      return QueryLoop(HimLines(him_selection::HeatLine(std::atoi(args[3].c_str()))), args[1],
                       std::atof(args[2].c_str()), "LAB");
    }
    if (args.size() == 2 && args[0] == "plans") return Plans(args[1]);
    std::cerr
        << "usage: bench_query_loop tovrel|dynmnlz ASUTP_DIR SECONDS | him LAB_DIR SECONDS NPL | "
           "plans LAB_DIR\n";
    return 2;
  } catch (const Exception& error) {
    std::cerr << error.Message() << "\n";
    return 1;
  }
}
