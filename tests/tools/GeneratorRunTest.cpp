// Runs of the generator: the real clock, replacing earlier content, failures, the command line.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>

#include "DemoDbReader.h"
#include "DemoGenerator.h"
#include "FixtureDb.h"
#include "JulianClock.h"
#include "platform/rtl/Exceptions.h"

namespace fs = std::filesystem;

namespace {

// Options for a two-day run into the folder at a fixed moment; each test changes what it needs
// before calling GenerateDemo.
DemoOptions OptionsFor(const ScratchFolder& folder, long long samples, std::uint64_t seed) {
  DemoOptions options;
  options.outputDir = folder.Path().string();
  options.schemaDir = SchemaDir();
  options.samples = samples;
  options.days = 2;
  options.seed = seed;
  options.now = JulianDay(2026, 7, 1, 9, 15, 0);
  return options;
}

fs::path LabFile(const ScratchFolder& folder) { return folder.Path() / "lab" / "LAB.sqlite"; }

TEST(JulianClock, MatchesTheEnginesLocalTime) {
  // Epoch zero, two fixed instants and the current time, each converted both by LocalJulianDay and
  // by the engine's localtime modifier.
  for (std::time_t t :
       {std::time_t{0}, std::time_t{951782400}, std::time_t{1773100800}, std::time(nullptr)}) {
    // A fresh fixture file per instant only gives the engine somewhere to run the expression.
    FixtureDb db({"LAB"});
    const double engine =
        QueryNumber(db.SchemaFile("LAB"), "SELECT julianday(datetime(" + std::to_string(t) +
                                              ", 'unixepoch', 'localtime'))");
    // 1e-8 day is under a millisecond: 86400 s * 1e-8 = 0.000864 s.
    EXPECT_NEAR(LocalJulianDay(t), engine, 1e-8) << "t = " << t;
  }
}

TEST(GeneratorRun, SamplesUpToTheRealClockAndNoneAfter) {
  ScratchFolder folder;
  DemoOptions options = OptionsFor(folder, 200, 3);
  // The real clock replaces the fixed moment and is read before generation starts.
  options.now = LocalJulianNow();
  GenerateDemo(options);
  // The engine's clock is read after generation, so it is not earlier than options.now. The 1e-6
  // day (about 0.09 s) below absorbs rounding.
  const double engineNow = QueryNumber(LabFile(folder), "SELECT julianday('now', 'localtime')");
  const double newest = QueryNumber(LabFile(folder), "SELECT max(DATA) FROM probs");
  EXPECT_LE(newest, engineNow + 1e-6);
  EXPECT_GT(newest, engineNow - 1.0 / 24) << "the shop samples several times an hour";
  const fs::path mnlz = folder.Path() / "asutp" / "MNLZ.sqlite";
  // The casting view keeps its 36 rows whatever the clock.
  EXPECT_EQ(QueryNumber(mnlz, "SELECT count(*) FROM V_DYN_MNLZ"), 36);
  EXPECT_LE(QueryNumber(mnlz, "SELECT max(TM_CRT) FROM V_DYN_MNLZ"), engineNow + 1e-6);
}

TEST(GeneratorRun, SampleCountIsExactAndReachesBackAsFarAsItNeeds) {
  ScratchFolder folder;
  DemoOptions options = OptionsFor(folder, 4000, 4);
  // One day is asked for, but the 4000 samples overrule it: the run reaches back as many days as
  // the count needs.
  options.days = 1;
  const DemoSummary summary = GenerateDemo(options);
  EXPECT_EQ(summary.samples, 4000);
  EXPECT_EQ(QueryNumber(LabFile(folder), "SELECT count(*) FROM probs"), 4000);
  // About 460 samples a day: 4000 reach back over a week, not more than two.
  const double oldest = QueryNumber(LabFile(folder), "SELECT min(DATA) FROM probs");
  EXPECT_LT(oldest, options.now - 6);
  // 4000 / 460 is about 8.7 days, so the oldest sample lies between 6 and 14 days back.
  EXPECT_GT(oldest, options.now - 14);
  // summary.days reports the span actually covered, not the days option.
  EXPECT_NEAR(summary.days, options.now - oldest, 1e-3);
  // Every heat the converters and casters show is among the newest samples.
  for (const auto& [file, table] :
       {std::pair{"CNV.sqlite", "CNV_out_data"}, std::pair{"MNLZ.sqlite", "V_DYN_MNLZ"}}) {
    // Each distinct PL_NUM, read as text, is spliced into the laboratory query as a number
    // literal.
    for (const auto& heat : QueryRows(folder.Path() / "asutp" / file,
                                      std::string("SELECT DISTINCT PL_NUM FROM ") + table)) {
      EXPECT_GT(QueryNumber(LabFile(folder), "SELECT count(*) FROM probs WHERE NPLAV = " + heat[0]),
                0)
          << table << " heat " << heat[0];
    }
  }
}

// The heats a converter or caster shows, each with its laboratory samples, for many shops and
// every hour of the day: one day is then from a few minutes to almost a whole day long.
TEST(GeneratorRun, EveryShownHeatHasSamplesWhateverTheSeed) {
  // seed = hour + 1 gives each of the 24 runs its own seed, from 1 to 24, and its own moment at
  // five past the hour.
  for (int hour = 0; hour < 24; ++hour) {
    const auto seed = static_cast<std::uint64_t>(hour) + 1;
    ScratchFolder folder;
    DemoOptions options = OptionsFor(folder, 0, seed);
    // OptionsFor sets 0 samples. reset leaves samples unset, so whole days are generated, as with
    // the default options.
    options.samples.reset();
    options.days = 1;
    options.now = JulianDay(2026, 7, 1, hour, 5, 0);
    GenerateDemo(options);
    const fs::path asutp = folder.Path() / "asutp";
    // All four casting units must appear even when the day is only minutes long.
    EXPECT_EQ(
        QueryNumber(asutp / "MNLZ.sqlite", "SELECT count(DISTINCT CODE_UNIT) FROM V_DYN_MNLZ"), 4)
        << "seed " << seed;
    for (const auto& [file, table] :
         {std::pair{"CNV.sqlite", "CNV_out_data"}, std::pair{"MNLZ.sqlite", "V_DYN_MNLZ"}}) {
      for (const auto& heat :
           QueryRows(asutp / file, std::string("SELECT DISTINCT PL_NUM FROM ") + table)) {
        EXPECT_GT(
            QueryNumber(LabFile(folder), "SELECT count(*) FROM probs WHERE NPLAV = " + heat[0]), 0)
            << "seed " << seed << ": " << table << " heat " << heat[0];
      }
    }
  }
}

TEST(GeneratorRun, RerunReplacesContentWhileOpenReadersKeepTheirFile) {
  ScratchFolder folder;
  // A first run writes 50 samples with seed 1. A reader is then opened and held across the second
  // run.
  GenerateDemo(OptionsFor(folder, 50, 1));
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(LabFile(folder).c_str(), &reader, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  // Counts through the given connection; it returns -1 when the step yields no row.
  auto countWith = [](sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM probs", -1, &statement, nullptr);
    const int rc = sqlite3_step(statement);
    const long long count = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return count;
  };
  EXPECT_EQ(countWith(reader), 50);

  // The second run writes 20 samples with seed 2 into the same folder while the reader stays open.
  GenerateDemo(OptionsFor(folder, 20, 2));
  // The reader still sees 50 rows, so the generator must not rewrite the open file in place.
  EXPECT_EQ(countWith(reader), 50) << "an open reader must not see a file being rewritten";
  sqlite3_close(reader);
  // A connection opened after closing the reader sees the 20 new samples. The casting and
  // converter tables keep their fixed counts.
  EXPECT_EQ(QueryNumber(LabFile(folder), "SELECT count(*) FROM probs"), 20);
  EXPECT_EQ(QueryNumber(folder.Path() / "asutp" / "MNLZ.sqlite", "SELECT count(*) FROM V_DYN_MNLZ"),
            36);
  EXPECT_EQ(
      QueryNumber(folder.Path() / "asutp" / "CNV.sqlite", "SELECT count(*) FROM CNV_out_data"), 15);
}

TEST(GeneratorRun, FailureLeavesTheOldFilesAndNoTemporaries) {
  ScratchFolder folder;
  GenerateDemo(OptionsFor(folder, 30, 1));
  DemoOptions broken = OptionsFor(folder, 10, 1);
  // A schema folder that does not exist makes this run throw. The 30 samples of the first run must
  // survive.
  broken.schemaDir = (folder.Path() / "no-such-folder").string();
  EXPECT_THROW(GenerateDemo(broken), Exception);
  EXPECT_EQ(QueryNumber(LabFile(folder), "SELECT count(*) FROM probs"), 30);
  // Schema files and, beside them, what readers of a WAL database leave.
  for (const char* sub : {"asutp", "lab"}) {
    // Every entry left in asutp and lab must be a database or one of its WAL companions, and no
    // name may start with '.'.
    for (const auto& entry : fs::directory_iterator(folder.Path() / sub)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.ends_with(".sqlite") || name.ends_with(".sqlite-wal") ||
                  name.ends_with(".sqlite-shm"))
          << entry.path();
      EXPECT_NE(name.front(), '.') << entry.path();
    }
  }
}

TEST(GeneratorRun, SameSeedAndMomentGiveTheSameSamples) {
  ScratchFolder first, second;
  GenerateDemo(OptionsFor(first, 40, 5));
  GenerateDemo(OptionsFor(second, 40, 5));
  // The digest joins key columns of every row. ifnull keeps a missing analysis from turning the
  // whole concatenation NULL.
  const std::string digest =
      "SELECT group_concat(TIPPROBY || DATA || NPLAV || NPROB || ifnull(C, '') || ifnull(CAO, ''), "
      "'|') FROM probs";
  EXPECT_EQ(QueryValue(LabFile(first), digest), QueryValue(LabFile(second), digest));
}

// A command line and whether ParseDemoOptions must accept it; name becomes the test's name in the
// output.
struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  bool valid;
};

class DemoOptionParsing : public ::testing::TestWithParam<OptionCase> {};

TEST_P(DemoOptionParsing, AcceptsOrRejects) {
  if (GetParam().valid) {
    // The second argument is the schema folder used when --schema-dir is absent, as
    // ValuesAndDefaults shows.
    EXPECT_NO_THROW(ParseDemoOptions(GetParam().args, "schemas"));
  } else {
    EXPECT_THROW(ParseDemoOptions(GetParam().args, "schemas"), Exception);
  }
}

// Boundaries: 10000000 samples pass and 10000001 fail; 36501 days fail. --speed needs --live and a
// positive number, and --live cannot be combined with a generation option such as --days.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemoOptionParsing,
    ::testing::Values(
        OptionCase{"OutputOnly", {"out"}, true},
        OptionCase{"AllOptions",
                   {"out", "--samples", "10", "--days", "2", "--seed", "9", "--schema-dir", "x"},
                   true},
        OptionCase{"OptionsFirst", {"--samples", "0", "out"}, true},
        OptionCase{"NoOutput", {}, false},
        OptionCase{"OptionWithoutOutput", {"--samples", "5"}, false},
        OptionCase{"TwoOutputs", {"a", "b"}, false},
        OptionCase{"NegativeSamples", {"out", "--samples", "-1"}, false},
        OptionCase{"ZeroDays", {"out", "--days", "0"}, false},
        OptionCase{"MissingValue", {"out", "--samples"}, false},
        OptionCase{"TrailingText", {"out", "--samples", "1e3"}, false},
        OptionCase{"MostSamples", {"out", "--samples", "10000000"}, true},
        OptionCase{"TooManySamples", {"out", "--samples", "10000001"}, false},
        OptionCase{"TooManyDays", {"out", "--days", "36501"}, false},
        OptionCase{"UnknownOption", {"out", "--bogus", "1"}, false},
        OptionCase{"Live", {"out", "--live"}, true},
        OptionCase{"LiveAtTestSpeed", {"--live", "--speed", "60", "out"}, true},
        OptionCase{"SpeedWithoutLive", {"out", "--speed", "60"}, false},
        OptionCase{"ZeroSpeed", {"out", "--live", "--speed", "0"}, false},
        OptionCase{"SpeedNoNumber", {"out", "--live", "--speed", "fast"}, false},
        OptionCase{"LiveWithGenerationOption", {"out", "--live", "--days", "2"}, false}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

TEST(DemoOptionParsing, ValuesAndDefaults) {
  const DemoOptions defaults = ParseDemoOptions({"out"}, "schemas");
  EXPECT_EQ(defaults.outputDir, "out");
  EXPECT_EQ(defaults.schemaDir, "schemas");
  EXPECT_FALSE(defaults.samples.has_value()) << "whole days, however many samples they hold";
  // Without --days, 30 days are generated.
  EXPECT_EQ(defaults.days, 30);
  const DemoOptions given = ParseDemoOptions(
      {"out", "--samples", "10", "--days", "2", "--seed", "9", "--schema-dir", "x"}, "schemas");
  EXPECT_EQ(given.samples.value_or(-1), 10);
  EXPECT_EQ(given.days, 2);
  EXPECT_EQ(given.seed, 9u);
  EXPECT_EQ(given.schemaDir, "x");
  EXPECT_FALSE(given.live);
  const DemoOptions live = ParseDemoOptions({"out", "--live", "--speed", "2.5"}, "schemas");
  EXPECT_TRUE(live.live);
  // --speed accepts a fraction such as 2.5; without --speed it stays unset.
  EXPECT_EQ(live.speed.value_or(0), 2.5);
  EXPECT_FALSE(ParseDemoOptions({"out", "--live"}, "schemas").speed.has_value());
}

int RunProgram(const std::string& arguments) {
  // The program path is quoted so that spaces pass through the shell; all output is discarded and
  // only the status is kept.
  const int status = std::system(
      (std::string("\"") + DYNDEMO_PROGRAM + "\" " + arguments + " >/dev/null 2>&1").c_str());
  // The wait status is decoded. A run ended by a signal gives -1, which no expectation below
  // accepts.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DemoProgram, WritesTheFoldersAndReportsBadArguments) {
  ScratchFolder folder;
  const std::string output = "\"" + folder.Path().string() + "\"";
  // Status 0, and exactly the 10 samples asked for are written.
  EXPECT_EQ(RunProgram(output + " --samples 10 --days 1"), 0);
  EXPECT_EQ(QueryNumber(LabFile(folder), "SELECT count(*) FROM probs"), 10);
  // A value that is not a number gives status 2.
  EXPECT_EQ(RunProgram(output + " --samples many"), 2);
  // A missing schema folder gives status 1.
  EXPECT_EQ(RunProgram(output + " --schema-dir \"" + (folder.Path() / "none").string() + "\""), 1);
  // Neither failed run replaced the 10 samples already written.
  EXPECT_EQ(QueryNumber(LabFile(folder), "SELECT count(*) FROM probs"), 10);
}

}  // namespace
