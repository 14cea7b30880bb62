/*
 * Tests TJsonHim, which reads laboratory samples from the LAB schema through the qHim query and
 * publishes each row as one object of captioned pairs. HimSource swaps the selection line for one
 * that admits every sample and lets a test bind the row range before GetData runs the query. The
 * tests pin the key order and captions, the formatting of Julian-day dates, NULLs as empty texts,
 * row numbers counted from the newest sample, and JSON escaping. Others cover the stored query's
 * parameters and day window, a HimSelection applied per request, a failed forward read, and reuse
 * of prepared statements.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "DataFixtures.h"
#include "data/HimSelection.h"
#include "data/StoredQueries.h"
#include "data/TJsonHim.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The captions of the five leading columns and of OCH1, spelled by code points; kBasicity is the
// caption that the caption test expects for OCH1.
const std::string kType = Utf8({0x422, 0x438, 0x43F, 0x20, 0x43F, 0x440, 0x43E, 0x431, 0x44B});
const std::string kDate = Utf8({0x414, 0x430, 0x442, 0x430});
const std::string kTime = Utf8({0x412, 0x440, 0x435, 0x43C, 0x44F});
const std::string kHeat = Utf8({0x2116, 0x20, 0x43F, 0x43B, 0x430, 0x432, 0x43A, 0x438});
const std::string kSample = Utf8({0x2116, 0x20, 0x43F, 0x440, 0x43E, 0x431, 0x44B});
const std::string kBasicity = Utf8({0x41E, 0x441, 0x43D, 0x2E});

// The 37 keys in publication order: five captioned header columns, then the analyses. This matches
// the 37 entries of MakeParams, where, for example, column AS_ is published as "As" and FEOK as
// "FeO".
std::vector<std::string> ExpectedKeys() {
  std::vector<std::string> keys = {kType, kDate,     kTime, kHeat,  kSample, "C",   "Mn",   "Si",
                                   "S",   "P",       "Cr",  "Ni",   "Cu",    "Ti",  "Al",   "AlSol",
                                   "As",  "N",       "W",   "Mo",   "V",     "Ca",  "Nb",   "B",
                                   "Co",  "MgO",     "CaO", "SiO2", "Fe",    "FeO", "P2O5", "Al2O3",
                                   "MnO", kBasicity, "Sn",  "Pb",   "Zn"};
  return keys;
}

// A sample with only its type, date, heat and sample numbers (analyses NULL).
std::string Sample(const std::string& type, const std::string& date, int heat, int sample) {
  // The type goes through SqlValue, but the date is pasted as is, so callers pass either a
  // Julian-day number as text or the literal NULL.
  return "INSERT INTO probs (TIPPROBY, DATA, NPLAV, NPROB) VALUES (" + SqlValue(type) + ", " +
         date + ", " + std::to_string(heat) + ", " + std::to_string(sample) + ");";
}

// Ten decimals keep the day far finer than a minute (1/1440 ≈ 0.000694 day), so the time reads
// back as the minute given.
std::string Julian(int year, int month, int day, int hour, int minute) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10f", JulianDay(year, month, day, hour, minute));
  return text;
}

// qHim with a selection that admits every sample, and the row range bound.
struct HimSource : SessionWithQuery {
  // The selection line is replaced with a condition every row meets, so only the row range limits
  // the result. Tests can pass an edited copy of HimSql() to add a column.
  explicit HimSource(const std::string& folder, std::vector<std::string> sql = HimSql())
      : SessionWithQuery(folder, "LAB", sql) {
    query.SQL().Put(HimSelectionLine, "where 1 = 1 ");
  }
  // Both bounds must be set before GetData, because qHim filters on the row number.
  void Range(int rowStart, int rowEnd) {
    query.ParamByName("rowStart").SetAsInteger(rowStart);
    query.ParamByName("rowEnd").SetAsInteger(rowEnd);
  }
};

// The values under one key, object by object.
std::vector<std::string> ValuesOf(const TJSONArray& array, const std::string& key) {
  // Walks every pair rather than looking a key up, so a key repeated within one object yields each
  // of its values, in array order.
  std::vector<std::string> values;
  for (const auto& object : array.Elements()) {
    for (const auto& [k, v] : object.Pairs()) {
      if (k == key) values.push_back(v);
    }
  }
  return values;
}

TEST(TJsonHim, OneObjectWithThirtySevenCaptionedPairsNullsAsEmptyTexts) {
  FixtureDb db = FixtureDb::Lab();
  db.Exec("LAB",
          "INSERT INTO probs (TIPPROBY, DATA, NPLAV, NPROB, C, MN, SIO2, OCH1, ZN) VALUES "
          "('\u0427\u041C', " +
              Julian(2026, 3, 7, 8, 5) +
              ", 123456, 2, 0.12, 0.45, 20.5, 2.1,"
              " 0.003);");
  HimSource source(db.Folder());
  source.Range(1, 10);

  TJsonHim converter(source.session, source.query);
  std::string expected = "[{\"" + kType + "\":\"\u0427\u041C\",\"" + kDate +
                         "\":\"07.03.2026\",\"" + kTime + "\":\"08:05\",\"" + kHeat +
                         "\":\"123456\",\"" + kSample +
                         "\":\"2\",\"C\":\"0.12\",\"Mn\":\"0.45\",\"Si\":\"\",\"S\":\"\","
                         "\"P\":\"\",\"Cr\":\"\",\"Ni\":\"\",\"Cu\":\"\",\"Ti\":\"\",\"Al\":\"\","
                         "\"AlSol\":\"\",\"As\":\"\",\"N\":\"\",\"W\":\"\",\"Mo\":\"\",\"V\":\"\","
                         "\"Ca\":\"\",\"Nb\":\"\",\"B\":\"\",\"Co\":\"\",\"MgO\":\"\",\"CaO\":\"\","
                         "\"SiO2\":\"20.5\",\"Fe\":\"\",\"FeO\":\"\",\"P2O5\":\"\",\"Al2O3\":\"\","
                         "\"MnO\":\"\",\"" +
                         kBasicity +
                         "\":\"2.1\",\"Sn\":\"\",\"Pb\":\"\","
                         "\"Zn\":\"0.003\"}]";
  EXPECT_EQ(Text(converter.Data()), expected);
  EXPECT_EQ(Text(converter.GetData()), expected);

  // The keys are checked on their own so that a wrong order fails here with a clear list, not only
  // as a text mismatch.
  const auto pairs = converter.Data()->Elements().at(0).Pairs();
  std::vector<std::string> keys;
  for (const auto& pair : pairs) keys.push_back(pair.first);
  EXPECT_EQ(keys, ExpectedKeys());
}

TEST(TJsonHim, SampleWithoutDateGivesEmptyDateAndTimeAndComesFirst) {
  FixtureDb db = FixtureDb::Lab();
  db.Exec("LAB", Sample("a", Julian(2026, 12, 31, 23, 59), 1, 1) + Sample("b", "NULL", 2, 2));
  HimSource source(db.Folder());
  // With rows 1 to 1 only sample b comes back, so the sample without a date is numbered before the
  // newest dated one.
  source.Range(1, 1);

  TJsonHim converter(source.session, source.query);
  auto data = converter.GetData();
  ASSERT_EQ(data->Count(), 1u);
  EXPECT_EQ(ValuesOf(*data, kType), std::vector<std::string>{"b"});
  EXPECT_EQ(ValuesOf(*data, kDate), std::vector<std::string>{""});
  EXPECT_EQ(ValuesOf(*data, kTime), std::vector<std::string>{""});

  // Moving the range to row 2 on the same converter reaches sample a, whose 31.12.2026 23:59
  // survives the round trip through the Julian day.
  source.Range(2, 2);
  data = converter.GetData();
  EXPECT_EQ(ValuesOf(*data, kDate), std::vector<std::string>{"31.12.2026"});
  EXPECT_EQ(ValuesOf(*data, kTime), std::vector<std::string>{"23:59"});
}

struct RangeCase {
  int rowStart;
  int rowEnd;
  std::vector<std::string> samples;  // the sample numbers delivered, in any order
};

class HimRanges : public ::testing::TestWithParam<RangeCase> {};

// Samples 1 to 5 are inserted in rising time order, so row 1 is sample 5 and row 5 is sample 1.
// The result is sorted because only membership is tested.
TEST_P(HimRanges, RowNumbersCountFromTheNewestSample) {
  const RangeCase& c = GetParam();
  FixtureDb db = FixtureDb::Lab();
  db.Exec("LAB", Sample("t", Julian(2026, 5, 1, 10, 0), 1, 1) +
                     Sample("t", Julian(2026, 5, 1, 11, 0), 1, 2) +
                     Sample("t", Julian(2026, 5, 2, 9, 30), 1, 3) +
                     Sample("t", Julian(2026, 5, 3, 0, 0), 1, 4) +
                     Sample("t", Julian(2026, 5, 3, 17, 45), 1, 5));
  HimSource source(db.Folder());
  source.Range(c.rowStart, c.rowEnd);

  TJsonHim converter(source.session, source.query);
  std::vector<std::string> delivered = ValuesOf(*converter.GetData(), kSample);
  std::sort(delivered.begin(), delivered.end());
  EXPECT_EQ(delivered, c.samples);
}

// {0, 2} gives the same as {1, 2}, so row 0 matches nothing. {3, 10} yields rows 3 to 5, which are
// samples 3, 2 and 1. An inverted range {4, 3} is empty, and {5, 5} is the oldest sample.
INSTANTIATE_TEST_SUITE_P(Him, HimRanges,
                         ::testing::Values(RangeCase{0, 2, {"4", "5"}}, RangeCase{1, 2, {"4", "5"}},
                                           RangeCase{3, 10, {"1", "2", "3"}}, RangeCase{4, 3, {}},
                                           RangeCase{1, 100, {"1", "2", "3", "4", "5"}},
                                           RangeCase{5, 5, {"1"}}));

TEST(TJsonHim, ColumnWithoutCaptionIsPublishedUnderItsOwnName) {
  std::vector<std::string> sql = HimSql();
  // The replacement keeps ZN and appends NPROB under the unquoted alias extra, so the new pair is
  // the 38th (index 37) and carries the sample number 8.
  sql.at(39) = "   ZN, NPROB extra   ";
  FixtureDb db = FixtureDb::Lab();
  db.Exec("LAB", Sample("x\"y\\z\t\x01", Julian(2026, 1, 2, 3, 4), 9, 8));
  HimSource source(db.Folder(), sql);
  source.Range(1, 10);

  TJsonHim converter(source.session, source.query);
  const auto pairs = converter.GetData()->Elements().at(0).Pairs();
  ASSERT_EQ(pairs.size(), 38u);
  // The unquoted alias comes back upper-cased and, having no caption, is published under that
  // name.
  EXPECT_EQ(pairs.at(37).first, "EXTRA");
  EXPECT_EQ(pairs.at(37).second, "8");
  const std::string text = converter.GetData()->ToJSON();
  EXPECT_NE(text.find("\"" + kType + "\":\"x\\\"y\\\\z\\t\\u0001\""), std::string::npos) << text;
}

// A quoted alias keeps its letter case, and captions are found by the exact name only.
TEST(TJsonHim, QuotedAliasDifferingFromACaptionedNameInCaseKeepsItsOwnName) {
  std::vector<std::string> sql = HimSql();
  // A quoted alias keeps the case "Dt". Captions are keyed on the exact name "DT", so the TIPPROBY
  // value "q" is published under "Dt".
  sql.at(39) = "   ZN, TIPPROBY \"Dt\"   ";
  FixtureDb db = FixtureDb::Lab();
  db.Exec("LAB", Sample("q", Julian(2026, 1, 2, 3, 4), 9, 8));
  HimSource source(db.Folder(), sql);
  source.Range(1, 10);

  TJsonHim converter(source.session, source.query);
  const auto pairs = converter.GetData()->Elements().at(0).Pairs();
  ASSERT_EQ(pairs.size(), 38u);
  EXPECT_EQ(pairs.at(37), (TJSONObject::Pair{"Dt", "q"}));
}

TEST(TJsonHim, CaptionLookupIsExactAndCaseSensitive) {
  // MakeParams maps exact column names to captions; "dt" in lower case has no entry, so the lookup
  // never folds case.
  const TJsonHim::TCaptions table = TJsonHim::MakeParams();
  EXPECT_EQ(table.size(), 37u);
  EXPECT_EQ(table.at("DT"), kDate);
  EXPECT_EQ(table.count("dt"), 0u);
  EXPECT_EQ(table.at("OCH1"), kBasicity);
  EXPECT_EQ(table.at("AS_"), "As");
  EXPECT_EQ(table.at("FEOK"), "FeO");
}

// LoadHimQuery loads the stored text with its own parameters. Since none are set, both the
// construction and the refresh give "[]" without throwing, even though a sample dated now exists.
TEST(TJsonHim, StoredQueryWithoutParameterValuesGivesAnEmptyArray) {
  FixtureDb db = FixtureDb::Lab();
  db.Exec("LAB", Sample("t", std::to_string(JulianNow()), 1, 1));
  SessionWithQuery source(db.Folder(), "LAB", {});
  LoadHimQuery(source.query);

  TJsonHim converter(source.session, source.query);
  EXPECT_EQ(Text(converter.Data()), "[]");
  EXPECT_EQ(Text(converter.GetData()), "[]");
}

// Today's date as a key that changes at midnight.
int Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

TEST(TJsonHim, StoredDayWindowSelectsOneDayWithStrictBounds) {
  const int today = Today();
  // Julian days begin at noon, so shifting by half a day before flooring lands on midnight. For
  // example, 2461107.3 − 0.5 floors to 2461106, and adding 0.5 gives 2461106.5.
  const double midnight = std::floor(JulianNow() - 0.5) + 0.5;  // the start of today
  auto at = [&](double days) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10f", midnight + days);
    return std::string(text);
  };
  FixtureDb db = FixtureDb::Lab();
  // Sample 10 is at noon today, 11 at noon yesterday, 12 exactly at midnight and 13 two days back.
  // Sample 12 appears under neither days = 0 nor days = 1, which shows both bounds of the window
  // are strict.
  db.Exec("LAB", Sample("t", at(0.5), 1, 10) + Sample("t", at(-0.5), 1, 11) +
                     Sample("t", at(0.0), 1, 12) + Sample("t", at(-2.0), 1, 13));
  SessionWithQuery source(db.Folder(), "LAB", {});
  LoadHimQuery(source.query);
  source.query.ParamByName("rowStart").SetAsInteger(1);
  source.query.ParamByName("rowEnd").SetAsInteger(10);
  // The converter is built before days is set; each GetData below reads the query with the days
  // value bound at that moment.
  TJsonHim converter(source.session, source.query);

  source.query.ParamByName("days").SetAsInteger(0);
  const auto todays = ValuesOf(*converter.GetData(), kSample);
  source.query.ParamByName("days").SetAsInteger(1);
  const auto yesterdays = ValuesOf(*converter.GetData(), kSample);
  // If the date changed, "today" shifted under the samples, so the expectations no longer hold and
  // the test is skipped instead.
  if (Today() != today) GTEST_SKIP() << "the day changed while the test ran";
  EXPECT_EQ(todays, std::vector<std::string>{"10"});
  EXPECT_EQ(yesterdays, std::vector<std::string>{"11"});
}

// A request's selection in the converter's turn: the refresh reads the query as the selection
// left it, and the next selection replaces it whole.
TEST(TJsonHim, GetDataAppliesTheSelectionInItsTurn) {
  FixtureDb db = FixtureDb::Lab();
  db.Exec("LAB", Sample("Ковш", Julian(2026, 5, 1, 10, 0), 250001, 1) +
                     Sample("steel", Julian(2026, 5, 1, 11, 0), 250001, 2) +
                     Sample("it's", Julian(2026, 5, 1, 12, 0), 250001, 3) +
                     Sample("steel", Julian(2026, 5, 1, 13, 0), 100000, 4));
  SessionWithQuery source(db.Folder(), "LAB", {});
  LoadHimQuery(source.query);
  TJsonHim converter(source.session, source.query);

  // With type "all", heat 250001 gives samples 3, 2 and 1, newest first. The lower-case "ковш"
  // still matches "Ковш", and "it's" matches despite its apostrophe, so the type reaches the
  // engine without breaking the statement.
  EXPECT_EQ(ValuesOf(*converter.GetData(HimSelection::Of(250001, "", "all", "0", "10")), kSample),
            (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(ValuesOf(*converter.GetData(HimSelection::Of(250001, "", "ковш", "0", "10")), kSample),
            std::vector<std::string>{"1"});
  EXPECT_EQ(ValuesOf(*converter.GetData(HimSelection::Of(250001, "", "it's", "0", "10")), kSample),
            std::vector<std::string>{"3"});
  EXPECT_EQ(ValuesOf(*converter.GetData(HimSelection::Of(100000, "", "steel", "1", "1")), kSample),
            std::vector<std::string>{"4"});
  // A type that reads as a number stays text: it matches no sample and raises nothing.
  EXPECT_EQ(Text(converter.GetData(HimSelection::Of(100000, "", "1", "0", "10"))), "[]");
  // An empty type matches nothing here.
  EXPECT_EQ(Text(converter.GetData(HimSelection::Of(100000, "", "", "0", "10"))), "[]");
  // Day mode: none of these samples is of the last days.
  EXPECT_EQ(Text(converter.GetData(HimSelection::Of(0, "0", "steel", "0", "10"))), "[]");
}

// Reading forward, as qHim does: a row the engine fails on fails the refresh, the previous array
// stays, and the unfinished read does not keep the files from the process that updates them.
TEST(TJsonHim, ForwardReadFailingOnARowKeepsThePreviousArrayAndLetsGoOfTheFiles) {
  std::vector<std::string> sql = HimSql();
  // to_number turns the type into a number column. Because the read is forward-only, the engine
  // meets a bad value only when it reaches that row.
  sql.at(39) = "   ZN, to_number(TIPPROBY) num   ";
  FixtureDb db = FixtureDb::Lab();
  db.Exec("LAB", Sample("1.5", Julian(2026, 1, 2, 3, 4), 9, 1) +
                     Sample("2.5", Julian(2026, 1, 2, 3, 5), 9, 2));
  HimSource source(db.Folder(), sql);
  source.query.UniDirectional = true;
  source.Range(1, 10);
  TJsonHim converter(source.session, source.query);
  const auto built = converter.GetData();
  // The rows arrive newest first: sample 2 (2.5), then sample 1 (1.5).
  ASSERT_EQ(ValuesOf(*built, "NUM"), (std::vector<std::string>{"2.5", "1.5"}));

  db.Exec("LAB", "UPDATE probs SET TIPPROBY = 'abc' WHERE NPROB = 1;");
  // Sample 1 now holds 'abc', so the read fails on that row. Data() still returns the same array
  // object built before, not a partial one.
  EXPECT_THROW(converter.GetData(), EOraError);
  EXPECT_EQ(converter.Data(), built);
  // This write can only succeed if the failed read released its statement.
  db.Exec("LAB", "UPDATE probs SET NPLAV = 10;");  // throws "database is locked" if held
}

// The statements prepared on the session's connection.
std::set<sqlite3_stmt*> Statements(TOraSession& session) {
  std::set<sqlite3_stmt*> statements;
  for (sqlite3_stmt* s = sqlite3_next_stmt(session.Handle(), nullptr); s;
       s = sqlite3_next_stmt(session.Handle(), s)) {
    statements.insert(s);
  }
  return statements;
}

// Whatever heat, day, type and row range a selection holds, the query's text takes one of five
// shapes (as stored, then day or heat mode, with or without a type filter), each prepared once
// and kept: a new heat on every request prepares nothing.
TEST(TJsonHim, EveryShapeOfTheSelectionIsPreparedOnceAndReused) {
  FixtureDb db = FixtureDb::Lab();
  db.Exec("LAB", Sample("steel", Julian(2026, 5, 1, 10, 0), 250001, 1));
  SessionWithQuery source(db.Folder(), "LAB", {});
  LoadHimQuery(source.query);
  TJsonHim converter(source.session, source.query);

  // Each round covers heat mode and day mode, each with "all" (no type filter) and with two typed
  // filters. Together with the stored text from construction, that makes five shapes. The round
  // number changes the heat and the day, so only values vary.
  auto everyShape = [&converter](int round) {
    for (const char* type : {"all", "steel", "Шлак"}) {
      converter.GetData(HimSelection::Of(100000 + round, "", type, "0", "10"));
      converter.GetData(HimSelection::Of(0, std::to_string(round), type, "1", "5"));
    }
  };
  everyShape(0);
  const std::set<sqlite3_stmt*> prepared = Statements(source.session);
  // After one round there are five statements. The 49 further rounds and a real heat must leave
  // exactly the same pointers, so nothing is re-prepared or finalized.
  EXPECT_EQ(prepared.size(), 5u);
  for (int round = 1; round < 50; ++round) everyShape(round);
  EXPECT_EQ(Statements(source.session), prepared);
  EXPECT_EQ(ValuesOf(*converter.GetData(HimSelection::Of(250001, "", "steel", "0", "10")), kSample),
            std::vector<std::string>{"1"});
  EXPECT_EQ(Statements(source.session), prepared);
}

}  // namespace
