#pragma once
// Builds the demo databases: OUTPUT_DIR/asutp (ASUTP, MNLZ, CNV, EPP) and OUTPUT_DIR/lab (LAB),
// one NAME.sqlite per schema, created from the schema files and filled with content relative to
// options.now, all taken from one production plan of the demo shop.

#include "DemoOptions.h"

// What a run wrote.
struct DemoSummary {
  long long heats = 0;    // heats with samples in the laboratory
  long long samples = 0;  // laboratory samples
  double days = 0;        // days from the oldest sample to the moment of generation
};

// Every file is built under a temporary name beside its final one and only renamed into place
// once all files are complete, so a reader never sees a half-written database. Old files of the
// same names are replaced. Failures raise Exception and leave the old files in place.
DemoSummary GenerateDemo(const DemoOptions& options);
