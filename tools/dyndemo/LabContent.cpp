/*
 * Writes laboratory samples into the probs table through two prepared statements: one inserts a
 * sample's row and the other fills in its analysis later. Both take their parameter numbers from
 * AnalysisColumnNames(). FillSamples inserts the generated history in one pass, and the live feed
 * reuses SampleWriter step by step.
 */
#include "LabContent.h"

#include <cmath>
#include <string>

#include "JulianClock.h"
#include "SampleAnalysis.h"

namespace {

constexpr int kFirstAnalysisColumn = 5;

// Binds TIPPROBY, DATA, NPLAV, NPROB as parameters 1-4 and the analysis columns after them.
std::string InsertSql(bool onlyNew) {
  std::string columns = "TIPPROBY, DATA, NPLAV, NPROB";
  std::string places = "?1, ?2, ?3, ?4";
  int index = kFirstAnalysisColumn;
  for (const char* name : AnalysisColumnNames()) {
    columns += std::string(", ") + name;
    places += ", ?" + std::to_string(index++);
  }
  // INSERT ... SELECT rather than VALUES lets the WHERE NOT EXISTS clause reuse ?3 and ?4, so a
  // sample already in probs is not inserted again.
  const std::string insert = "INSERT INTO probs (" + columns + ") SELECT " + places;
  return onlyNew
             ? insert + " WHERE NOT EXISTS (SELECT 1 FROM probs WHERE NPLAV = ?3 AND NPROB = ?4)"
             : insert;
}

// Binds the analysis columns as parameters 1-32, NPLAV and NPROB after them.
std::string AnalyseSql() {
  std::string sql = "UPDATE probs SET ";
  int index = 1;
  for (const char* name : AnalysisColumnNames()) {
    if (index > 1) sql += ", ";
    sql += std::string(name) + " = ?" + std::to_string(index++);
  }
  // With N analysis columns, NPLAV is ?N+1 and NPROB is ?N+2, the numbers Analyse binds.
  return sql + " WHERE NPLAV = ?" + std::to_string(index) + " AND NPROB = ?" +
         std::to_string(index + 1);
}

void BindAnalysis(SqliteStatement& statement, int first, const Analysis& analysis) {
  for (std::size_t column = 0; column < kAnalysisColumns; ++column) {
    statement.BindDouble(static_cast<int>(column) + first, analysis[column]);
  }
}

}  // namespace

SampleWriter::SampleWriter(SqliteFile& lab, double origin, bool onlyNew)
    : origin_(origin),
      insert_(lab.Prepare(InsertSql(onlyNew))),
      analyse_(lab.Prepare(AnalyseSql())) {}

void SampleWriter::Insert(const LabSample& sample, bool analysed) {
  // Whole seconds: the laboratory's clock shows no fractions.
  insert_.BindText(1, SampleTypeName(sample.kind));
  // For example, a time of -90.4 s rounds to -90 and dates the row 90/86400 of a day before
  // origin.
  insert_.BindDouble(2, origin_ + DaysFromSeconds(std::round(sample.time)));
  insert_.BindInt(3, sample.heat);
  insert_.BindInt(4, sample.number);
  BindAnalysis(insert_, kFirstAnalysisColumn, analysed ? AnalyseSample(sample) : Analysis{});
  insert_.Execute();
}

void SampleWriter::Analyse(const LabSample& sample) {
  BindAnalysis(analyse_, 1, AnalyseSample(sample));
  analyse_.BindInt(static_cast<int>(kAnalysisColumns) + 1, sample.heat);
  analyse_.BindInt(static_cast<int>(kAnalysisColumns) + 2, sample.number);
  analyse_.Execute();
}

void FillSamples(SqliteFile& lab, const ProductionPlan& plan, double now) {
  SampleWriter writer(lab, now, false);
  // Only samples the laboratory had reported by moment 0 get their analysis; the plan's later
  // samples are left to the live feed.
  for (const auto& sample : plan.samples) writer.Insert(sample, sample.analysedAt <= 0);
}
