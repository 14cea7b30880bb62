#pragma once
// Content of the laboratory database: samples of metal and slag with their analyses.

#include "DemoOptions.h"
#include "DemoRandom.h"
#include "SqliteFile.h"

// Inserts options.samples rows into probs, spread evenly over the last options.days days up to
// options.now (the newest sample is dated options.now), grouped into heats of several samples.
// Runs inside the caller's transaction.
void FillSamples(SqliteFile& lab, const DemoOptions& options, DemoRandom& random);
