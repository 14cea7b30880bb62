// The live demo: dyndemo --live writes the shop forward from generated databases while the
// built program reads them, both as real processes.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "DemoDbReader.h"
#include "DemoGenerator.h"
#include "DemoState.h"
#include "FixtureDb.h"
#include "HttpTestClient.h"
#include "JulianClock.h"
#include "ProductionPlan.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Demo databases generated hoursAgo before now, the day before included.
DemoOptions GenerateAgo(const ScratchFolder& folder, double hoursAgo, std::uint64_t seed) {
  DemoOptions options;
  options.outputDir = folder.Path().string();
  options.schemaDir = SchemaDir();
  options.days = 2;
  options.seed = seed;
  options.now = LocalJulianNow() - hoursAgo / 24;
  GenerateDemo(options);
  return options;
}

// dyndemo --live on the folder as a child process (a script passes the arguments).
ChildProcess StartFeed(const ScratchFolder& folder, const std::string& speed) {
  const fs::path script = folder.Path() / "feed.sh";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the permissions are set and the script runs. Because of exec, the shell is replaced and
  // signals sent to the child reach dyndemo itself.
  std::ofstream(script) << "#!/bin/sh\nexec \"" << DYNDEMO_PROGRAM << "\" \""
                        << folder.Path().string() << "\" --live --speed " << speed << "\n";
  // owner_all gives the owner execute permission, which the script needs to be started directly.
  fs::permissions(script, fs::perms::owner_all);
  return ChildProcess(script.string(), folder.Path().string(), {});
}

// Reads the saved state anew on every call, so the value follows a feed that runs in another
// process.
double WrittenUpTo(const ScratchFolder& folder) {
  return LoadDemoState(folder.Path().string()).value().written;
}

// Julian days times 86400 gives the seconds of wall time since the generated moment. For a shop
// generated two hours ago this is about 7200, the same scale as the written value it is compared
// with.
double WallMoment(const DemoOptions& options) { return (LocalJulianNow() - options.now) * 86400.0; }

// Waits until the feed has written the shop up to a few seconds before the wall clock.
bool WaitUntilCaughtUp(const ScratchFolder& folder, const DemoOptions& options) {
  // Polls every 20 ms for at most 10 s. The feed counts as caught up once written passes the wall
  // moment minus 5 s, for example about 7195 for a shop generated two hours ago.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (WrittenUpTo(folder) > WallMoment(options) - 5) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

fs::path Lab(const ScratchFolder& folder) { return folder.Path() / "lab" / "LAB.sqlite"; }
fs::path Asutp(const ScratchFolder& folder, const std::string& schema) {
  return folder.Path() / "asutp" / (schema + ".sqlite");
}

// Rows of the databases against the plan the feed writes: every sample up to its progress,
// each once, with its analysis exactly when the laboratory has reported it; the converters and
// casters as the plan has them at that moment; nothing dated after the wall clock.
void ExpectThePlanUpToItsProgress(const ScratchFolder& folder) {
  // The plan is rebuilt from the plan options and seed kept in the state, so the check compares
  // against the same production the feed writes from.
  const DemoState state = LoadDemoState(folder.Path().string()).value();
  DemoRandom random(state.plan.seed);
  const ProductionPlan plan = PlanProduction(state.plan, random);
  long long rows = 0, pending = 0;
  for (const auto* list : {&plan.samples, &plan.laterSamples}) {
    for (const auto& sample : *list) {
      // Sample times are rounded to whole seconds before the comparison, so a sample at 99.6
      // counts as written once written reaches 100.
      if (std::round(sample.time) > state.written) continue;
      ++rows;
      // Adding the bool counts the samples that are already taken but analysed after the written
      // moment, so they have no analysis yet.
      pending += sample.analysedAt > state.written;
    }
  }
  EXPECT_EQ(QueryNumber(Lab(folder), "SELECT count(*) FROM probs"), rows);
  // NPLAV * 100 + NPROB gives each heat and sample-number pair its own value while sample numbers
  // stay below 100. A duplicated row makes this count fall below rows.
  EXPECT_EQ(QueryNumber(Lab(folder), "SELECT count(DISTINCT NPLAV * 100 + NPROB) FROM probs"),
            rows);
  // A pending row is one with none of C, CAO or FE filled in.
  EXPECT_EQ(
      QueryNumber(Lab(folder),
                  "SELECT count(*) FROM probs WHERE C IS NULL AND CAO IS NULL AND FE IS NULL"),
      pending);
  for (int converter = 1; converter <= kConverters; ++converter) {
    // ConverterAt gives the converter's heat index and operation at the written moment. The ID_MSG
    // 272 rows of that converter must be exactly one row, holding that heat's number and
    // operation.
    const ConverterNow now = ConverterAt(converter, plan.phases[converter - 1], state.written);
    EXPECT_EQ(QueryRows(Asutp(folder, "CNV"),
                        "SELECT PL_NUM, CODE_OPER FROM CNV_out_data WHERE ID_MSG = 272 AND "
                        "CODE_UNIT = " +
                            std::to_string(converter)),
              (std::vector<Row>{
                  {std::to_string(plan.heats[now.heat].number), std::to_string(now.operation)}}))
        << "converter " << converter;
  }
  for (const auto& caster : CastersAt(plan.heats, state.written)) {
    const Heat& heat = plan.heats[static_cast<std::size_t>(caster.heat)];
    const std::string unit = " FROM V_DYN_MNLZ WHERE CODE_UNIT = " + std::to_string(caster.caster);
    // group_concat(DISTINCT ...) yields a single number only if every row of this caster belongs
    // to one heat.
    EXPECT_EQ(QueryValue(Asutp(folder, "MNLZ"), "SELECT group_concat(DISTINCT PL_NUM)" + unit),
              std::to_string(heat.number))
        << "caster " << caster.caster;
    // Casting time and length as at the feed's last step, or at the end of casting.
    const double minutes = (std::min(state.written, heat.castEnd) - heat.castStart) / 60;
    EXPECT_NEAR(
        QueryNumber(Asutp(folder, "MNLZ"), "SELECT CAST(MSG AS REAL)" + unit + " AND ID_MSG = 252"),
        minutes, 0.051)
        << "caster " << caster.caster;
    // The ID_MSG 251 value must equal the minutes times the heat's casting speed, for example 30
    // minutes at 0.9 gives 27.
    EXPECT_NEAR(
        QueryNumber(Asutp(folder, "MNLZ"), "SELECT CAST(MSG AS REAL)" + unit + " AND ID_MSG = 251"),
        minutes * heat.castingSpeed, 0.051)
        << "caster " << caster.caster;
  }
  // No laboratory or caster row may be dated after the wall clock, so the feed never writes ahead
  // of real time.
  const double now = LocalJulianNow();
  EXPECT_LE(QueryNumber(Lab(folder), "SELECT max(DATA) FROM probs"), now);
  EXPECT_LE(QueryNumber(Asutp(folder, "MNLZ"), "SELECT max(TM_CRT) FROM V_DYN_MNLZ"), now);
  // A leftover SQLite rollback journal would mean a write transaction was still open or cut off
  // when the feed stopped.
  for (const char* journal :
       {"lab/LAB.sqlite-journal", "asutp/CNV.sqlite-journal", "asutp/MNLZ.sqlite-journal"}) {
    EXPECT_FALSE(fs::exists(folder.Path() / journal)) << journal;
  }
}

// The test runs the feed twice on one folder, stopped first by SIGINT and then by SIGTERM. Each
// run must catch up with the clock, move written past where the previous run left it, exit with 0
// and leave rows matching the plan. At speed 100000, two hours of shop take about 0.07 s.
TEST(LiveFeed, WritesThePlanUpToTheClockAndGoesOnFromThereAfterAStop) {
  ScratchFolder folder;
  const DemoOptions options = GenerateAgo(folder, 2, 9);
  for (int signal : {SIGINT, SIGTERM}) {
    // This is read before the feed starts. On the second pass it is where the first run stopped.
    const double before = WrittenUpTo(folder);
    ChildProcess feed = StartFeed(folder, "100000");
    ASSERT_TRUE(feed.WaitForOutput("live feed on", 5s)) << feed.Stderr();
    ASSERT_TRUE(WaitUntilCaughtUp(folder, options)) << feed.Stderr();
    // The second run goes on from where the first one stopped.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The loop waits up to 5 s more for progress past before. On the second pass this shows the
    // run went on from the saved state.
    while (WrittenUpTo(folder) <= before && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_GT(WrittenUpTo(folder), before);
    feed.Signal(signal);
    EXPECT_EQ(feed.WaitForExit(5s), std::optional<int>(0)) << feed.Stderr();
    ExpectThePlanUpToItsProgress(folder);
  }
}

TEST(LiveFeed, NeedsGeneratedDatabasesAndOneFeedPerFolder) {
  ScratchFolder empty;
  ChildProcess none = StartFeed(empty, "1");
  // A folder with no generated databases is refused with exit code 1 and a hint on standard error.
  EXPECT_EQ(none.WaitForExit(5s), std::optional<int>(1));
  EXPECT_NE(none.Stderr().find("run dyndemo first"), std::string::npos) << none.Stderr();

  ScratchFolder folder;
  // 0.1 hours is six minutes ago. At speed 1 the first feed keeps running until it is signalled.
  GenerateAgo(folder, 0.1, 3);
  ChildProcess first = StartFeed(folder, "1");
  ASSERT_TRUE(first.WaitForOutput("live feed on", 5s)) << first.Stderr();
  ChildProcess second = StartFeed(folder, "1");
  // While the first feed holds the folder, a second one is refused with exit code 1, and the first
  // still exits 0 on SIGTERM.
  EXPECT_EQ(second.WaitForExit(5s), std::optional<int>(1));
  EXPECT_NE(second.Stderr().find("another live feed"), std::string::npos) << second.Stderr();
  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitForExit(5s), std::optional<int>(0)) << first.Stderr();
}

// The heat numbers of a tovrel reply, or "" when the reply is no array of three objects with one.
std::string ConverterHeats(const rapidjson::Document& reply) {
  // The result is the three PL_NUM values, each followed by a space, such as "a b c ". Any
  // malformed element makes the whole result empty, which the caller treats as a failure.
  if (!reply.IsArray() || reply.Size() != 3) return "";
  std::string heats;
  for (const auto& unit : reply.GetArray()) {
    if (!unit.IsObject() || !unit.HasMember("PL_NUM") || !unit["PL_NUM"].IsString()) return "";
    heats += std::string(unit["PL_NUM"].GetString()) + " ";
  }
  return heats;
}

TEST(LiveFeed, TheProgramAnswersWhileTheFeedWrites) {
  ScratchFolder folder;
  const DemoOptions options = GenerateAgo(folder, 3, 5);
  // ServicePort 0 lets the system choose the port, which the program then prints and the test
  // reads back below.
  std::ofstream(folder.Path() / "settings.json")
      << R"({"DBAsutp": {"Server": "asutp", "Username": "ASUTP"},)"
      << R"("DBHim": {"Server": "lab", "Username": "LAB"}, "ServicePort": 0})";
  // The offscreen platform lets the server start without a display.
  ChildProcess program(DYN_SERVER_PATH, folder.Path().string(), {"QT_QPA_PLATFORM=offscreen"});
  ASSERT_TRUE(program.WaitForOutput("Listening on port", 30s)) << program.Stderr();
  std::smatch match;
  const std::string started = program.Stdout();
  ASSERT_TRUE(std::regex_search(started, match, std::regex("Listening on port ([0-9]+)")));
  const auto port = static_cast<std::uint16_t>(std::stoi(match[1]));

  // Three hours of the shop in about nine seconds: a converter changes heat every 20 minutes.
  ChildProcess feed = StartFeed(folder, "1200");
  // Each distinct triple of converter heats is kept once. Six triples show that the converters
  // changed heats several times while being queried.
  std::set<std::string> heatsSeen;
  int replies = 0;
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  // The loop stops after six distinct triples or after 15 s, whichever comes first.
  while (std::chrono::steady_clock::now() < deadline && heatsSeen.size() < 6) {
    const auto tovrel = http_test::Get(port, "/api/tovrel");
    ASSERT_EQ(tovrel.status, 200) << tovrel.body;
    rapidjson::Document converters;
    converters.Parse(tovrel.body.c_str());
    const std::string heats = ConverterHeats(converters);
    ASSERT_FALSE(heats.empty()) << tovrel.body;
    heatsSeen.insert(heats);
    // The first heat number, up to the first space, is used to ask for that heat's laboratory
    // rows.
    const std::string anyHeat = heats.substr(0, heats.find(' '));
    for (const std::string& target : {std::string("/api/dynmnlz"), "/api/him?npl=" + anyHeat,
                                      std::string("/api/him?rowend=20")}) {
      const auto reply = http_test::Get(port, target);
      ASSERT_EQ(reply.status, 200) << target << ": " << reply.body;
      rapidjson::Document json;
      json.Parse(reply.body.c_str());
      ASSERT_FALSE(json.HasParseError()) << target << ": " << reply.body;
      ASSERT_TRUE(json.IsArray()) << target << ": " << reply.body;
      if (target.find("npl=") != std::string::npos) {
        EXPECT_GT(json.Size(), 0u) << "the heat in a converter has its hot metal sample";
      }
    }
    // Each round makes four requests: tovrel and the three targets.
    replies += 4;
  }
  EXPECT_GE(heatsSeen.size(), 6u) << "the converters' heats move on";
  // More than 40 replies means more than ten full rounds were served while the feed was writing.
  EXPECT_GT(replies, 40);
  // More than an hour of shop time must have been written; at speed 1200 that takes about 3 s of
  // wall time.
  EXPECT_GT(WrittenUpTo(folder), 3600) << feed.Stdout();

  feed.Signal(SIGTERM);
  EXPECT_EQ(feed.WaitForExit(5s), std::optional<int>(0)) << feed.Stderr();
  // The program is stopped only after the feed has exited, and it must exit with 0 within 30 s.
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(30s), std::optional<int>(0)) << program.Stderr();
  // Even at 1200 times speed, no laboratory sample may be dated later than the wall clock.
  EXPECT_LE(QueryNumber(Lab(folder), "SELECT max(DATA) FROM probs"), LocalJulianNow());
  (void)options;
}

}  // namespace
