// The "him" route's selection over HTTP: day or heat number, sample type, row range, and
// concurrent requests with different selections.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "CalendarTime.h"
#include "ServiceFixture.h"

namespace {

// Month runs 1 to 12 and year is the full four-digit year, unlike the fields of std::tm.
struct LocalDay {
  int year, month, day;
};

// The local date `daysBack` days before today.
LocalDay DaysBefore(int daysBack) {
  // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
  const std::tm local = LocalDayBefore(daysBack);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string DateText(const LocalDay& day) {
  char text[32];
  // Day first, then month and year, zero-padded: day 5 of month 3 gives "05.03." followed by the
  // four-digit year.
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", day.day, day.month, day.year);
  return text;
}

// The type is pasted between single quotes as it stands, so a caller doubles any quote itself
// ("it''s"); C is always 1 and the time is a Julian day printed to ten decimals.
std::string Sample(const std::string& type, const LocalDay& day, int hour, int minute, int second,
                   int heat, int sample) {
  const double data = JulianDay(day.year, day.month, day.day, hour, minute, second);
  char value[64];
  std::snprintf(value, sizeof value, "%.10f", data);
  return "INSERT INTO probs (TIPPROBY, DATA, NPLAV, NPROB, C) VALUES ('" + type + "', " + value +
         ", " + std::to_string(heat) + ", " + std::to_string(sample) + ", 1);";
}

// Today: samples 1-3; yesterday: 4-5; two days ago: 10-21 (21 newest); at today's midnight
// exactly: sample 99, which belongs to no day.
std::vector<std::string> LabSamples() {
  // Sample 99 at exactly 00:00:00 today is expected in no day's selection but is still found by
  // its heat number 200000.
  const LocalDay today = DaysBefore(0), yesterday = DaysBefore(1), twoDaysAgo = DaysBefore(2);
  std::vector<std::string> sql = {
      Sample("Ковш", today, 1, 0, 30, 100000, 1),
      Sample("STEEL", today, 2, 0, 30, 399999, 2),
      Sample("it''s", today, 3, 0, 30, 250001, 3),
      Sample("steel", yesterday, 10, 0, 30, 400000, 4),
      Sample("ШЛАК", yesterday, 11, 0, 30, 99999, 5),
      Sample("x", today, 0, 0, 0, 200000, 99),
  };
  // Twelve samples at 08:00:30 to 08:11:30 two days ago, numbers 10 to 21 under one heat, so that
  // the default of ten rows drops the two oldest, 10 and 11.
  for (int i = 0; i < 12; ++i) sql.push_back(Sample("all", twoDaysAgo, 8, i, 30, 123456, 10 + i));
  return sql;
}

// Sorting makes each comparison independent of the order of rows in the reply.
std::vector<std::string> Sorted(std::vector<std::string> values) {
  std::sort(values.begin(), values.end());
  return values;
}

class HimRouteTest : public ::testing::Test {
 protected:
  // All tests in the suite share one server and one set of samples, created once.
  static void SetUpTestSuite() { server_ = new ServiceServer({}, LabSamples()); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // The sample numbers of a successful reply, sorted.
  static std::vector<std::string> Samples(const std::string& target,
                                          const http_test::HeaderList& headers = {}) {
    // A non-200 reply is reported but still parsed, so the caller's comparison fails as well.
    const auto reply = server_->Get(target, headers);
    EXPECT_EQ(reply.status, 200) << target << ": " << reply.body;
    return Sorted(ValuesOf(reply.body, kSampleNumber));
  }

  static ServiceServer* server_;
};

ServiceServer* HimRouteTest::server_ = nullptr;

using Numbers = std::vector<std::string>;
// Sample 99 is absent although it is dated today: the midnight instant falls in neither today nor
// yesterday.
const Numbers kToday = {"1", "2", "3"};
const Numbers kYesterday = {"4", "5"};

struct SelectionCase {
  const char* target;
  Numbers expected;  // sorted sample numbers
};

class HimSelectionCases : public HimRouteTest,
                          public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(HimSelectionCases, SelectsTheExpectedSamples) {
  EXPECT_EQ(Samples(GetParam().target), GetParam().expected) << GetParam().target;
}

// Rows count from the newest: with days=2, sample 21 is row 1 and 20 row 2, so rowstart=3&rowend=4
// yields 19 and 18, and rowstart above rowend yields nothing. 0x3D091 and $3D091 are hex for
// 250001, so both match sample 3.
INSTANTIATE_TEST_SUITE_P(
    Table, HimSelectionCases,
    ::testing::Values(
        // Defaults: today, every type, the ten newest; the midnight sample is in no day.
        SelectionCase{"/him", kToday}, SelectionCase{"/api/him?days=0", kToday},
        SelectionCase{"/him?days=1", kYesterday}, SelectionCase{"/him?DAYS=1", kYesterday},
        SelectionCase{"/him?days=3", {}},
        SelectionCase{"/him?days=2", {"12", "13", "14", "15", "16", "17", "18", "19", "20", "21"}},
        SelectionCase{"/him?days=2&rowstart=3&rowend=4", {"18", "19"}},
        SelectionCase{"/him?days=2&rowstart=5&rowend=4", {}}, SelectionCase{"/him?days=", {}},
        SelectionCase{"/him?rowstart=", {}},
        // Heat-number mode covers 100000..399999, whatever the day.
        SelectionCase{"/him?npl=100000", {"1"}}, SelectionCase{"/him?npl=399999", {"2"}},
        SelectionCase{"/him?npl=200000", {"99"}},
        SelectionCase{"/him?npl=123456&rowend=100",
                      {"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21"}},
        SelectionCase{"/him?npl=0250001", {"3"}}, SelectionCase{"/him?npl=%2B250001", {"3"}},
        SelectionCase{"/him?npl=0x3D091", {"3"}}, SelectionCase{"/him?npl=$3D091", {"3"}},
        SelectionCase{"/him?npl=250001&days=abc", {"3"}},  // days is not read
        // Every other npl is day mode: 99999 and 400000 name yesterday's samples' heats.
        SelectionCase{"/him?npl=99999", kToday}, SelectionCase{"/him?npl=400000", kToday},
        SelectionCase{"/him?npl=99999&days=1", kYesterday},
        SelectionCase{"/him?npl=400000&days=1", kYesterday},
        SelectionCase{"/him?npl=-250001", kToday}, SelectionCase{"/him?npl=-100000", kToday},
        SelectionCase{"/him?npl=", kToday}, SelectionCase{"/him?npl=null", kToday},
        SelectionCase{"/him?npl=NuLL", kToday}, SelectionCase{"/him?npl=%20%20", kToday},
        // Sample type: "all" in any case is no filter; other text compares lower-cased.
        SelectionCase{"/him?type=ALL", kToday}, SelectionCase{"/him?type=All", kToday},
        SelectionCase{"/him?type=steel", {"2"}}, SelectionCase{"/him?type=STEEL", {"2"}},
        SelectionCase{"/him?days=1&type=Steel", {"4"}},
        SelectionCase{"/him?type=%D0%9A%D0%9E%D0%92%D0%A8", {"1"}},         // КОВШ
        SelectionCase{"/him?days=1&type=%D1%88%D0%BB%D0%B0%D0%BA", {"5"}},  // шлак
        SelectionCase{"/him?type=", {}},
        // A quote stays inside the literal: it matches the quoted type and changes nothing else.
        SelectionCase{"/him?type=it%27s", {"3"}}, SelectionCase{"/him?type=IT%27S", {"3"}},
        SelectionCase{"/him?type=x%27%20or%20%271%27%3D%271", {}},
        SelectionCase{"/him?type=%27)--", {}},
        SelectionCase{"/him?days=2&type=all",
                      {"12", "13", "14", "15", "16", "17", "18", "19", "20", "21"}}));

// Only the first sample is selected, so the whole array is known: captions as keys, time as hours
// and minutes, the heat and sample number as text.
TEST_F(HimRouteTest, OneSampleExactly) {
  const std::string today = DateText(DaysBefore(0));
  std::string expected = "[{\"Тип пробы\":\"Ковш\",\"Дата\":\"" + today +
                         "\",\"Время\":\"01:00\",\"№ плавки\":\"100000\",\"№ пробы\":\"1\","
                         "\"C\":\"1\"";
  // The sample sets C alone, so every other caption follows in this fixed order with an empty
  // string as its value.
  for (const char* caption :
       {"Mn", "Si",  "S",    "P",     "Cr",  "Ni",   "Cu", "Ti", "Al",  "AlSol", "As",
        "N",  "W",   "Mo",   "V",     "Ca",  "Nb",   "B",  "Co", "MgO", "CaO",   "SiO2",
        "Fe", "FeO", "P2O5", "Al2O3", "MnO", "Осн.", "Sn", "Pb", "Zn"}) {
    expected += std::string(",\"") + caption + "\":\"\"";
  }
  expected += "}]";
  const auto reply = server_->Get("/him?npl=100000");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, expected);
  EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8");
}

TEST_F(HimRouteTest, NoMatchingSampleGivesAnEmptyArray) {
  EXPECT_EQ(server_->Get("/him?npl=300000").body, "[]");
}

// The error body quotes the npl text exactly as it was sent.
TEST_F(HimRouteTest, NplThatIsNoIntegerFailsWith500) {
  for (const char* npl : {"12a", "1.5", "99999999999", "0x"}) {
    const auto reply = server_->Get(std::string("/him?npl=") + npl);
    EXPECT_EQ(reply.status, 500) << npl;
    EXPECT_EQ(reply.body, std::string("'") + npl + "' is not a valid integer value");
  }
}

// These texts reach the database, and its failure gives a non-empty body with no '[', so no
// partial array is sent.
TEST_F(HimRouteTest, RowRangeOrDayTextTheDatabaseCannotReadFailsWith500) {
  for (const char* target : {"/him?rowstart=abc", "/him?rowend=abc", "/him?days=abc"}) {
    const auto reply = server_->Get(target);
    EXPECT_EQ(reply.status, 500) << target;
    EXPECT_FALSE(reply.body.empty()) << target;
    EXPECT_EQ(reply.body.find('['), std::string::npos) << target << ": " << reply.body;
  }
  EXPECT_EQ(Samples("/him"), kToday);  // the next request is unaffected
}

// Switching between heat and day mode across requests must not carry one request's selection into
// the next.
TEST_F(HimRouteTest, HeatRequestThenDayRequest) {
  EXPECT_EQ(Samples("/him?npl=250001"), (Numbers{"3"}));
  EXPECT_EQ(Samples("/him?days=1"), kYesterday);
  // A failed npl leaves the previous selection lines; the next request sets its own again.
  EXPECT_EQ(server_->Get("/him?npl=12a&rowend=0").status, 500);
  EXPECT_EQ(Samples("/him"), kToday);
}

// The query item wins over a header of the same name; a header is used only when the query lacks
// the item, and its name is matched in any case ("NPL").
TEST_F(HimRouteTest, HeaderServesWhenTheQueryLacksTheItem) {
  EXPECT_EQ(Samples("/him", {{"days", "1"}}), kYesterday);
  EXPECT_EQ(Samples("/him?days=0", {{"days", "1"}}), kToday);
  EXPECT_EQ(Samples("/him", {{"NPL", "399999"}}), (Numbers{"2"}));
}

// Six threads send fifteen requests each, so selections of different kinds overlap in time; a
// reply holding another request's rows counts as wrong.
TEST_F(HimRouteTest, ConcurrentRequestsEachGetTheirOwnSelection) {
  const std::vector<std::pair<std::string, Numbers>> selections = {
      {"/him?npl=100000", {"1"}},  {"/him?npl=399999", {"2"}},
      {"/him?days=1", kYesterday}, {"/him?days=2&rowstart=3&rowend=4", {"18", "19"}},
      {"/him?type=steel", {"2"}},  {"/him", kToday},
  };
  std::atomic<int> wrong{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (const auto& [target, expected] : selections) {
    // Each thread copies its target and expected numbers rather than referring to the loop's
    // structured bindings.
    threads.emplace_back([&, target = target, expected = expected] {
      for (int i = 0; i < 15; ++i) {
        // Network failures and deadline timeouts from Get are counted apart from wrong replies, so
        // a hang or a refusal shows up as failed rather than wrong.
        try {
          const auto reply = server_->Get(target);
          if (reply.status != 200 || Sorted(ValuesOf(reply.body, kSampleNumber)) != expected) {
            ++wrong;
          }
        } catch (const std::exception&) {
          ++failed;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(failed, 0);
}

}  // namespace
