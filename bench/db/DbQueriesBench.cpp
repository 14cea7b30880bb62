// One open-and-read cycle of each stored query on demo-like databases, first with the C
// library's default allocator settings, then after TuneAllocatorForQueries (the run order of
// the benchmarks below matters: the untuned ones are registered first).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "FixtureDb.h"
#include "data/StoredQueries.h"
#include "platform/db/Allocator.h"
#include "platform/db/TOraQuery.h"
#include "platform/db/TOraSession.h"

namespace {

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Three converter units at work, a catalogue of several groups, four casting units with
// every message id they report.
void FillAsutp(const FixtureDb& db) {
  db.Exec("EPP",
          "INSERT INTO EPP_CAT_OPER VALUES (101, 'Завалка лома', 30), (102, 'Заливка чугуна', 30),"
          " (103, 'Продувка', 30), (104, 'Слив стали', 30), (105, 'Ремонт футеровки', 31),"
          " (106, 'Ожидание', 32);");
  db.Exec("CNV",
          "INSERT INTO CNV_out_data VALUES (1, 101, 272, 112233), (2, 103, 272, 212233),"
          " (3, 104, 272, 312233), (1, 105, 271, 1), (2, 106, 270, 2);");
  std::string rows;
  for (int unit = 1; unit <= 4; ++unit) {
    for (int id : {250, 251, 252, 253, 254, 255, 256, 257, 258}) {
      if (!rows.empty()) rows += ", ";
      rows += "(" + std::to_string(unit) + ", " + std::to_string(id) + ", '" +
              Number(unit * 1.25 + id / 10.0) + "', " + std::to_string(unit * 100000 + 1234) +
              ", " + Number(JulianNow()) + ")";
    }
  }
  db.Exec("MNLZ", "INSERT INTO V_DYN_MNLZ VALUES " + rows + ";");
}

// Samples over the last 30 days, several per hour, metal and slag, some analyses NULL.
void FillLab(const FixtureDb& db, int samples) {
  const double now = JulianNow();
  std::string sql = "BEGIN;";
  for (int i = 0; i < samples; ++i) {
    const double date = now - i * (30.0 / samples);
    const char* type = (i % 3 == 0) ? "Шлак" : (i % 3 == 1) ? "Металл" : "Ковш";
    sql +=
        "INSERT INTO probs (TIPPROBY, DATA, NPLAV, NPROB, C, MN, SI, S, P, CR, NI, CU, FE, CAO, "
        "SIO2) VALUES ('" +
        std::string(type) + "', " + Number(date) + ", " + std::to_string(100000 + i / 4) + ", " +
        std::to_string(i % 4 + 1) + ", " + Number(0.05 + (i % 17) * 0.01) + ", " +
        Number(0.4 + (i % 7) * 0.03) + ", " + Number(0.2 + (i % 5) * 0.02) + ", " +
        (i % 11 ? Number(0.012) : std::string("NULL")) + ", " + Number(0.011) + ", " +
        Number(0.03) + ", " + Number(0.02) + ", " + Number(0.04) + ", " + Number(18.5 + i % 9) +
        ", " + Number(45.25) + ", " + Number(14.125) + ");";
  }
  db.Exec("LAB", sql + "COMMIT;");
}

struct BenchDatabases {
  FixtureDb asutp = FixtureDb::Asutp();
  FixtureDb lab = FixtureDb::Lab();
  TOraSession asutpSession;
  TOraSession labSession;

  BenchDatabases() {
    FillAsutp(asutp);
    FillLab(lab, 3000);
    asutpSession.Server = asutp.Folder();
    asutpSession.Username = "ASUTP";
    asutpSession.Connect();
    labSession.Server = lab.Folder();
    labSession.Username = "LAB";
    labSession.Connect();
  }
};

BenchDatabases& Databases() {
  static BenchDatabases databases;
  return databases;
}

// Reads every field of every row as text, as the converters do.
std::size_t ReadAll(TOraQuery& query) {
  std::size_t bytes = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    for (int i = 0; i < query.FieldCount(); ++i) bytes += query.Fields(i).AsString().size();
  }
  return bytes;
}

void Cycle(benchmark::State& state, TOraQuery& query) {
  for (auto _ : state) {
    query.Close();
    query.Open();
    benchmark::DoNotOptimize(ReadAll(query));
  }
}

template <bool kTuned>
void PrepareAllocator() {
  if (kTuned) TuneAllocatorForQueries();
}

template <bool kTuned>
void BM_Tovrel(benchmark::State& state) {
  PrepareAllocator<kTuned>();
  TOraQuery query;
  query.Session = &Databases().asutpSession;
  query.SQL().Assign(TovrelSql());
  Cycle(state, query);
}

template <bool kTuned>
void BM_DynMnlz(benchmark::State& state) {
  PrepareAllocator<kTuned>();
  TOraQuery query;
  query.Session = &Databases().asutpSession;
  query.SQL().Assign(DynMnlzSql());
  Cycle(state, query);
}

// The chemistry query as a request without parameters leaves it: today's ten newest samples.
template <bool kTuned>
void BM_Him(benchmark::State& state) {
  PrepareAllocator<kTuned>();
  TOraQuery query;
  query.Session = &Databases().labSession;
  query.SQL().Assign(HimSql());
  query.ParamByName("rowStart").SetAsString("0");
  query.ParamByName("rowEnd").SetAsString("10");
  query.SQL().Put(HimSelectionLine, HimSql()[HimSelectionLine]);
  query.ParamByName("days").SetAsString("0");
  Cycle(state, query);
}

}  // namespace

// Each on the main thread and on three threads at once (the server runs its queries on its
// lanes' threads, whose heaps the C library trims separately).
BENCHMARK(BM_Tovrel<false>)
    ->Name("Tovrel/default_allocator")
    ->Threads(1)
    ->Threads(3)
    ->UseRealTime();
BENCHMARK(BM_DynMnlz<false>)
    ->Name("DynMnlz/default_allocator")
    ->Threads(1)
    ->Threads(3)
    ->UseRealTime();
BENCHMARK(BM_Him<false>)->Name("Him/default_allocator")->Threads(1)->Threads(3)->UseRealTime();
BENCHMARK(BM_Tovrel<true>)->Name("Tovrel/tuned_allocator")->Threads(1)->Threads(3)->UseRealTime();
BENCHMARK(BM_DynMnlz<true>)->Name("DynMnlz/tuned_allocator")->Threads(1)->Threads(3)->UseRealTime();
BENCHMARK(BM_Him<true>)->Name("Him/tuned_allocator")->Threads(1)->Threads(3)->UseRealTime();

BENCHMARK_MAIN();
