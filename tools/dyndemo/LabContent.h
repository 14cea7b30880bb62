#pragma once
// Content of the laboratory database: the plan's samples with their analyses.

#include "DemoRandom.h"
#include "ProductionPlan.h"
#include "SqliteFile.h"

// Inserts one row into probs per sample of the plan, dated now plus the sample's time (now is
// the local wall-clock Julian day of the moment of generation). Samples of the last minutes
// still wait for their analysis, and a few older ones never got one: their analysis columns
// are NULL. Runs inside the caller's transaction.
void FillSamples(SqliteFile& lab, const ProductionPlan& plan, double now, DemoRandom& random);
