#pragma once
// What one run of the demo generator produces, and its command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DemoOptions {
  std::string outputDir;  // receives asutp/ and lab/
  std::string schemaDir;  // holds NAME.sql for every schema
  // The shop's days the databases cover, today (up to now) included...
  int days = 30;
  // ...or, when set, instead of days: the number of laboratory samples, the newest of the
  // shop's production, reaching back as many days as they need.
  std::optional<long long> samples;
  std::uint64_t seed = 1;  // same seed and moment give the same content
  double now = 0;          // local wall-clock Julian day the content is relative to
  // --live: instead of generating, keep the databases generated in outputDir moving with the
  // clock (LiveFeed.h); --speed F (tests only) lets the shop catch up at F times the clock.
  bool live = false;
  std::optional<double> speed;
};

inline constexpr long long kMostSamples = 10'000'000;
inline constexpr int kMostDays = 36'500;
inline constexpr double kFastestSpeed = 1'000'000;

// Parses "OUTPUT_DIR [--days D] [--samples N] [--seed S] [--schema-dir DIR]" or
// "OUTPUT_DIR --live [--speed F]" (arguments without the program name); defaultSchemaDir applies
// without --schema-dir. Invalid arguments, --speed without --live and --live with the
// generation options raise Exception with a message fit for the user. now is left to the caller.
DemoOptions ParseDemoOptions(const std::vector<std::string>& args,
                             const std::string& defaultSchemaDir);

// The usage text.
std::string DemoUsage();
