#include "LabContent.h"

#include <cmath>
#include <string>

#include "Heat.h"
#include "JulianClock.h"
#include "SampleAnalysis.h"

namespace {

std::string InsertSql() {
  std::string columns = "TIPPROBY, DATA, NPLAV, NPROB";
  std::string places = "?, ?, ?, ?";
  for (const char* name : AnalysisColumnNames()) {
    columns += std::string(", ") + name;
    places += ", ?";
  }
  return "INSERT INTO probs (" + columns + ") VALUES (" + places + ")";
}

// The laboratory needs a few minutes for an analysis; now and then one is never done.
bool AnalysisPending(double ageSeconds, DemoRandom& random) {
  return ageSeconds < Minutes(random.Real(3, 8, 2)) || random.Chance(0.01);
}

}  // namespace

void FillSamples(SqliteFile& lab, const ProductionPlan& plan, double now, DemoRandom& random) {
  auto insert = lab.Prepare(InsertSql());
  for (const auto& sample : plan.samples) {
    // Whole seconds: the laboratory's clock shows no fractions.
    const double time = std::round(sample.time);
    insert.BindText(1, SampleTypeName(sample.kind));
    insert.BindDouble(2, now + DaysFromSeconds(time));
    insert.BindInt(3, sample.heat);
    insert.BindInt(4, sample.number);
    const Analysis analysis = AnalysisPending(-time, random)
                                  ? Analysis{}
                                  : MakeAnalysis(sample.kind, sample.carbon, random);
    for (std::size_t column = 0; column < kAnalysisColumns; ++column) {
      insert.BindDouble(static_cast<int>(column) + 5, analysis[column]);
    }
    insert.Execute();
  }
}
