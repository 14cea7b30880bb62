#pragma once
// Content of the laboratory database: the plan's samples with their analyses.

#include "HeatSamples.h"
#include "ProductionPlan.h"
#include "SqliteFile.h"

// Inserts one row into probs per sample of the plan, dated now plus the sample's time (now is
// the local wall-clock Julian day of the moment of generation). Samples whose analysis the
// laboratory reports after the moment of generation, the last few minutes' samples, wait for
// it: their analysis columns are NULL. Runs inside the caller's transaction.
void FillSamples(SqliteFile& lab, const ProductionPlan& plan, double now);

// Writes samples one by one, as the laboratory's system does; the statements are prepared once.
// Each call runs inside the caller's transaction. Not thread-safe.
class SampleWriter {
 public:
  // origin: the local wall-clock Julian day of the plan's moment 0. With onlyNew, Insert skips
  // a sample whose heat already has a row of its number, so a step written twice adds nothing.
  SampleWriter(SqliteFile& lab, double origin, bool onlyNew);

  // Adds the sample's row, with its analysis when analysed, else with NULL analysis columns.
  void Insert(const LabSample& sample, bool analysed);
  // Writes the sample's analysis into its row.
  void Analyse(const LabSample& sample);

 private:
  double origin_;
  SqliteStatement insert_;
  SqliteStatement analyse_;
};
