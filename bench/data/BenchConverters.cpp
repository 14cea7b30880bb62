// Each converter's GetData followed by its JSON text, as one request of its route costs them,
// on demo databases that the demo generator program writes into a temporary folder (removed at
// exit).
//
//   bench_data [benchmark options]      DYN_BENCH_NO_TUNE=1 leaves the allocator untuned

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "data/StoredQueries.h"
#include "data/UDbClasses.h"
#include "platform/db/Allocator.h"

namespace {

namespace fs = std::filesystem;

// The generated databases and the data module over them.
class DemoModule {
 public:
  DemoModule() {
    std::string pattern = (fs::temp_directory_path() / "dynbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    folder_ = pattern;
    const std::string command = std::string(DYN_DEMO_PROGRAM) + " '" + folder_.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    TSettings settings;
    settings.DBAsutp = {(folder_ / "asutp").string(), "ASUTP"};
    settings.DBHim = {(folder_ / "lab").string(), "LAB"};
    module_ = std::make_unique<TDM>(settings);
  }
  ~DemoModule() {
    module_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  TDM& Module() { return *module_; }

 private:
  fs::path folder_;
  std::unique_ptr<TDM> module_;
};

DemoModule& Demo() {
  static DemoModule demo;
  return demo;
}

// fetch (a converter's GetData) and the JSON text of the array it returns, once per iteration;
// the text's bytes as a counter. Returns the number of objects of the last array.
template <typename Fetch>
std::size_t GetDataAndText(benchmark::State& state, Fetch fetch) {
  std::size_t bytes = 0;
  std::size_t objects = 0;
  for (auto _ : state) {
    const std::shared_ptr<const TJSONArray> data = fetch();
    std::string text;
    data->WriteTo(text);
    bytes = text.size();
    objects = data->Count();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgThreads);
  return objects;
}

void BM_Tovrel(benchmark::State& state) {
  IQueryToJson& converter = RequireConverter(Demo().Module().JsonCnv, "JsonCnv");
  GetDataAndText(state, [&converter] { return converter.GetData(); });
}

void BM_DynMnlz(benchmark::State& state) {
  IQueryToJson& converter = RequireConverter(Demo().Module().JsonMnlz, "JsonMnlz");
  GetDataAndText(state, [&converter] { return converter.GetData(); });
}

// A "him" request of today's samples, rows 1 to range(0), with its selection in the turn.
void BM_Him(benchmark::State& state) {
  IQueryToJson& converter = RequireConverter(Demo().Module().JsonHim, "JsonHim");
  const std::size_t objects = GetDataAndText(state, [&] {
    return converter.GetData(HimSelection::Of(0, "0", "all", "1", std::to_string(state.range(0))));
  });
  state.counters["objects"] = static_cast<double>(objects);
}

// The JSON text alone of an array that GetData returned, as the handler builds it after its
// turn: what the lane's thread spends on a request beside the turn itself.
void TextOnly(benchmark::State& state, const std::shared_ptr<const TJSONArray>& data) {
  for (auto _ : state) {
    std::string text;
    data->WriteTo(text);
    benchmark::DoNotOptimize(text);
  }
}

void BM_TovrelText(benchmark::State& state) {
  TextOnly(state, RequireConverter(Demo().Module().JsonCnv, "JsonCnv").GetData());
}

void BM_DynMnlzText(benchmark::State& state) {
  TextOnly(state, RequireConverter(Demo().Module().JsonMnlz, "JsonMnlz").GetData());
}

// The text of today's rows 1 to range(0) of "him".
void BM_HimText(benchmark::State& state) {
  TextOnly(state,
           RequireConverter(Demo().Module().JsonHim, "JsonHim")
               .GetData(HimSelection::Of(0, "0", "all", "1", std::to_string(state.range(0)))));
}

BENCHMARK(BM_Tovrel);
BENCHMARK(BM_DynMnlz);
BENCHMARK(BM_Him)->Arg(10)->Arg(100);
BENCHMARK(BM_TovrelText);
BENCHMARK(BM_DynMnlzText);
BENCHMARK(BM_HimText)->Arg(10)->Arg(100);
BENCHMARK(BM_Tovrel)->Name("BM_Tovrel/threads")->Threads(3)->UseRealTime();
BENCHMARK(BM_DynMnlz)->Name("BM_DynMnlz/threads")->Threads(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const char* noTune = std::getenv("DYN_BENCH_NO_TUNE");
  if (!noTune || std::string(noTune) != "1") TuneAllocatorForQueries();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Demo();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
