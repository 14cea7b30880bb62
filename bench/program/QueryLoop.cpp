// The ceiling of the converter routes and the query plans of the chemistry route.
//
//   bench_query_loop tovrel|dynmnlz ASUTP_DIR SECONDS
//       opens, reads every field of every row and closes the route's stored query serially on
//       one session for SECONDS and prints "queries/s N"
//   bench_query_loop him LAB_DIR SECONDS NPL[,NPL...]
//       the same with the chemistry query in heat-number mode, rows 0 to 10, the heat number
//       bound in the one prepared statement: heat NPL on every run (the ceiling of a
//       "him?npl=NPL" request), or the listed heats in turn, a new one on every run (the
//       ceiling of requests that each ask for another heat)
//   bench_query_loop him-day LAB_DIR SECONDS DAYS
//       the same in day mode for the day DAYS days before today, rows 0 to 10 (the ceiling of a
//       "him?days=DAYS" request)
//   bench_query_loop him-turn LAB_DIR SECONDS NPL[,NPL...]
//       the chemistry converter's turns alone, serially on one thread: GetData with the heat
//       selection and the array's text, as a "him?npl=" request runs them without the server
//       (printed as queries/s: one query a turn)
//   bench_query_loop plans LAB_DIR
//       prints the engine's query plan of the chemistry query in day mode and in heat mode

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "data/HimSelection.h"
#include "data/StoredQueries.h"
#include "data/TJsonHim.h"
#include "platform/db/Allocator.h"
#include "platform/db/OracleDialect.h"
#include "platform/db/TOraQuery.h"
#include "platform/db/TOraSession.h"
#include "platform/rtl/Exceptions.h"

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

// Runs the query serially on one session for `seconds`, with select(query, run) before each
// run, reading forward only when `forward`, and prints the rate.
template <typename Select>
int QueryLoop(const std::vector<std::string>& sql, const std::string& folder, double seconds,
              const char* account, bool forward, Select select) {
  TOraSession session;
  session.Server = folder;
  session.Username = account;
  session.Connect();
  TOraQuery query;
  query.Session = &session;
  query.SQL().Assign(sql);
  query.UniDirectional = forward;  // read as the route's converter reads
  std::size_t runs = 0;
  std::size_t bytes = 0;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    query.Close();
    select(query, runs);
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

int ConverterLoop(const std::vector<std::string>& sql, const std::string& folder, double seconds) {
  return QueryLoop(sql, folder, seconds, "ASUTP", false, [](TOraQuery&, std::size_t) {});
}

// The heat selections of a list "NPL,NPL,...".
std::vector<HimSelection> HeatSelections(const std::string& heatList) {
  std::vector<HimSelection> selections;
  std::size_t from = 0;
  while (from <= heatList.size()) {
    std::size_t comma = heatList.find(',', from);
    if (comma == std::string::npos) comma = heatList.size();
    const int npl = std::atoi(heatList.substr(from, comma - from).c_str());
    if (!HimSelection::IsHeatNumber(npl)) throw Exception("not a heat number: " + heatList);
    selections.push_back(HimSelection::Of(npl, "", "all", "0", "10"));
    from = comma + 1;
  }
  return selections;
}

// The chemistry query in heat-number mode, rows 0 to 10, heats in turn.
int HeatLoop(const std::string& folder, double seconds, const std::string& heatList) {
  const std::vector<HimSelection> selections = HeatSelections(heatList);
  return QueryLoop(HimSql(), folder, seconds, "LAB", true,
                   [&selections](TOraQuery& query, std::size_t run) {
                     ApplyHimSelection(query, selections[run % selections.size()]);
                   });
}

// The converter's turns for the heats in turn, with the array's text, serially.
int TurnLoop(const std::string& folder, double seconds, const std::string& heatList) {
  const std::vector<HimSelection> selections = HeatSelections(heatList);
  TOraSession session;
  session.Server = folder;
  session.Username = "LAB";
  session.Connect();
  TOraQuery query;
  query.Session = &session;
  LoadHimQuery(query);
  TJsonHim converter(session, query);
  std::size_t runs = 0;
  std::size_t bytes = 0;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    bytes += converter.GetData(selections[runs % selections.size()])->ToJSON().size();
    ++runs;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("queries/s %.0f\nbytes/run %zu\n", static_cast<double>(runs) / elapsed,
              runs ? bytes / runs : 0);
  return 0;
}

// The chemistry query in day mode, rows 0 to 10.
int DayLoop(const std::string& folder, double seconds, const std::string& days) {
  const HimSelection selection = HimSelection::Of(0, days, "all", "0", "10");
  return QueryLoop(
      HimSql(), folder, seconds, "LAB", true,
      [&selection](TOraQuery& query, std::size_t) { ApplyHimSelection(query, selection); });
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
  PrintPlan(session.Handle(), "heat mode:", HimText(HimHeatLine));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TuneAllocatorForQueries();  // as the server does, before any thread
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "tovrel") {
      return ConverterLoop(TovrelSql(), args[1], std::atof(args[2].c_str()));
    }
    if (args.size() == 3 && args[0] == "dynmnlz") {
      return ConverterLoop(DynMnlzSql(), args[1], std::atof(args[2].c_str()));
    }
    if (args.size() == 4 && args[0] == "him") {
      return HeatLoop(args[1], std::atof(args[2].c_str()), args[3]);
    }
    if (args.size() == 4 && args[0] == "him-day") {
      return DayLoop(args[1], std::atof(args[2].c_str()), args[3]);
    }
    if (args.size() == 4 && args[0] == "him-turn") {
      return TurnLoop(args[1], std::atof(args[2].c_str()), args[3]);
    }
    if (args.size() == 2 && args[0] == "plans") return Plans(args[1]);
    std::cerr
        << "usage: bench_query_loop tovrel|dynmnlz ASUTP_DIR SECONDS | him LAB_DIR SECONDS "
           "NPL[,NPL...] | him-day LAB_DIR SECONDS DAYS | him-turn LAB_DIR SECONDS NPL[,NPL...] | "
           "plans LAB_DIR\n";
    return 2;
  } catch (const Exception& error) {
    std::cerr << error.Message() << "\n";
    return 1;
  }
}
