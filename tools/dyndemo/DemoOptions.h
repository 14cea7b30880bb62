#pragma once
// What one run of the demo generator produces, and its command line.

#include <cstdint>
#include <string>
#include <vector>

struct DemoOptions {
  std::string outputDir;     // receives asutp/ and lab/
  std::string schemaDir;     // holds NAME.sql for every schema
  long long samples = 3000;  // laboratory samples in total
  int days = 30;             // days of samples, today included
  std::uint64_t seed = 1;    // same seed and moment give the same content
  double now = 0;            // local wall-clock Julian day the content is relative to
};

// Parses "OUTPUT_DIR [--samples N] [--days D] [--seed S] [--schema-dir DIR]" (arguments without
// the program name); defaultSchemaDir applies without --schema-dir. Invalid arguments raise
// Exception with a message fit for the user. now is left to the caller.
DemoOptions ParseDemoOptions(const std::vector<std::string>& args,
                             const std::string& defaultSchemaDir);

// The usage text.
std::string DemoUsage();
