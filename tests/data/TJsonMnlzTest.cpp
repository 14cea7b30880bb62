/*
 * Tests TJsonMnlz, which reads MNLZ rows through the DynMnlz query and publishes four unit
 * objects. Each object starts with num_pl and continues with one pair per row whose message id has
 * a caption. Every object carries the same keys, the set found across all rows in id order, and
 * units lacking a value get empty texts. Expected arrays are assembled with Pair and AllCaptions.
 * A second suite checks that numbers take their general form with the decimal separator forced
 * through OverrideDecimalSeparator, which TearDown resets.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DataFixtures.h"
#include "data/StoredQueries.h"
#include "data/TJsonMnlz.h"
#include "platform/rtl/Locale.h"

namespace {

// The captions, spelled by their code points.
const std::string kSpeed = Utf8({0x56, 0x2C, 0x43C, 0x2F, 0x43C, 0x438, 0x43D});             // 250
const std::string kLength = Utf8({0x4C, 0x2C, 0x20, 0x43C});                                 // 251
const std::string kTime = Utf8({0x74, 0x2C, 0x43C, 0x438, 0x43D});                           // 252
const std::string kTemp = Utf8({0x422, 0x20, 0x366, 0x20, 0x2C, 0x421});                     // 254
const std::string kWeightSk = Utf8({0x412, 0x435, 0x441, 0x20, 0x421, 0x41A, 0x2C, 0x442});  // 255
const std::string kWeightPk = Utf8({0x412, 0x435, 0x441, 0x20, 0x41F, 0x41A, 0x2C, 0x442});  // 256
const std::string kSeries = Utf8({0x2116, 0x20, 0x432, 0x20, 0x441, 0x435, 0x440, 0x2E});    // 258

// Builds one "key":"value" member without escaping, so it only suits keys and values that need
// none.
std::string Pair(const std::string& key, const std::string& value) {
  return "\"" + key + "\":\"" + value + "\"";
}

// One unit's object with the seven captions in message-id order.
std::string AllCaptions(const std::string& heat, const std::vector<std::string>& values) {
  // The keys in rising message-id order (250, 251, 252, 254, 255, 256, 258), so values[i] must
  // hold exactly seven entries in that same order.
  const std::string keys[] = {kSpeed, kLength, kTime, kTemp, kWeightSk, kWeightPk, kSeries};
  std::string object = "{" + Pair("num_pl", heat);
  for (std::size_t i = 0; i < 7; ++i) object += "," + Pair(keys[i], values[i]);
  return object + "}";
}

struct MnlzCase {
  const char* title;
  std::vector<std::string> rows;  // statements on MNLZ
  std::set<std::string> expected;
};

std::vector<MnlzCase> Cases() {
  // Seven empty values, for the units that have no row at all.
  const std::vector<std::string> none(7, "");
  // num_pl comes from the unit's row on the smallest message id among all rows. In the third case
  // that id is 250, so units 2 and 3 have rows but no heat number. In the NULL case, 252 is the
  // smallest, and unit 1 takes heat 78 from that row. The uncaptioned ids 253, 257 and 300 add no
  // keys.
  return {
      {"empty view: four objects with an empty heat number",
       {},
       {R"([{"num_pl":""},{"num_pl":""},{"num_pl":""},{"num_pl":""}])"}},
      {"seven captions in message-id order, ids 253 and 257 ignored, every unit the same keys",
       {MnlzRow(1, "258", "3", "5001"), MnlzRow(1, "257", "777", "5001"),
        MnlzRow(1, "256", "180", "5001"), MnlzRow(1, "255", "25.25", "5001"),
        MnlzRow(1, "254", "1550", "5001"), MnlzRow(1, "253", "999", "5001"),
        MnlzRow(1, "252", "30", "5001"), MnlzRow(1, "251", "12", "5001"),
        MnlzRow(1, "250", "1.5", "5001"), MnlzRow(4, "254", "1540", "5004")},
       {"[" + AllCaptions("5001", {"1.5", "12", "30", "1550", "25.25", "180", "3"}) + "," +
        AllCaptions("", none) + "," + AllCaptions("", none) + "," +
        AllCaptions("", {"", "", "", "1540", "", "", ""}) + "]"}},
      {"only unit 1 has 250; unit 2 has no row on the smallest id, so no heat number",
       {MnlzRow(1, "250", "2.5", "11"), MnlzRow(2, "251", "4", "22"), MnlzRow(3, "300", "1", "33")},
       {"[{" + Pair("num_pl", "11") + "," + Pair(kSpeed, "2.5") + "," + Pair(kLength, "") + "}," +
        "{" + Pair("num_pl", "") + "," + Pair(kSpeed, "") + "," + Pair(kLength, "4") + "}," + "{" +
        Pair("num_pl", "") + "," + Pair(kSpeed, "") + "," + Pair(kLength, "") + "}," + "{" +
        Pair("num_pl", "") + "," + Pair(kSpeed, "") + "," + Pair(kLength, "") + "}]"}},
      {"a repeated id gives its caption once per row, in row order",
       {MnlzRow(1, "250", "1", "10"), MnlzRow(1, "250", "2", "10"), MnlzRow(2, "250", "5", "20"),
        MnlzRow(2, "251", "6", "20")},
       {"[{" + Pair("num_pl", "10") + "," + Pair(kSpeed, "1") + "," + Pair(kSpeed, "2") + "," +
            Pair(kLength, "") + "}," + "{" + Pair("num_pl", "20") + "," + Pair(kSpeed, "5") + "," +
            Pair(kSpeed, "5") + "," + Pair(kLength, "6") + "}," + "{" + Pair("num_pl", "") + "," +
            Pair(kSpeed, "") + "," + Pair(kSpeed, "") + "," + Pair(kLength, "") + "}," + "{" +
            Pair("num_pl", "") + "," + Pair(kSpeed, "") + "," + Pair(kSpeed, "") + "," +
            Pair(kLength, "") + "}]",
        "[{" + Pair("num_pl", "10") + "," + Pair(kSpeed, "2") + "," + Pair(kSpeed, "1") + "," +
            Pair(kLength, "") + "}," + "{" + Pair("num_pl", "20") + "," + Pair(kSpeed, "5") + "," +
            Pair(kSpeed, "5") + "," + Pair(kLength, "6") + "}," + "{" + Pair("num_pl", "") + "," +
            Pair(kSpeed, "") + "," + Pair(kSpeed, "") + "," + Pair(kLength, "") + "}," + "{" +
            Pair("num_pl", "") + "," + Pair(kSpeed, "") + "," + Pair(kSpeed, "") + "," +
            Pair(kLength, "") + "}]"}},
      {"a NULL message id comes last and adds nothing; a NULL value gives an empty text",
       {MnlzRow(1, "NULL", "9", "77"), MnlzRow(1, "252", "NULL", "78"),
        MnlzRow(1, "256", "4", "NULL")},
       {"[{" + Pair("num_pl", "78") + "," + Pair(kTime, "") + "," + Pair(kWeightPk, "4") + "}," +
        "{" + Pair("num_pl", "") + "," + Pair(kTime, "") + "," + Pair(kWeightPk, "") + "}," + "{" +
        Pair("num_pl", "") + "," + Pair(kTime, "") + "," + Pair(kWeightPk, "") + "}," + "{" +
        Pair("num_pl", "") + "," + Pair(kTime, "") + "," + Pair(kWeightPk, "") + "}]"}},
  };
}

class MnlzCases : public ::testing::TestWithParam<MnlzCase> {};

// Both the construction array and the refreshed one must be among the accepted texts; the title is
// streamed so a failure names its case.
TEST_P(MnlzCases, BuildsFourUnitsFromAllRows) {
  const MnlzCase& c = GetParam();
  FixtureDb db = FixtureDb::Asutp();
  for (const auto& sql : c.rows) db.Exec("MNLZ", sql);
  SessionWithQuery source(db.Folder(), "ASUTP", DynMnlzSql());

  TJsonMnlz converter(source.session, source.query);
  const std::string built = Text(converter.Data());
  EXPECT_EQ(c.expected.count(built), 1u) << c.title << "\n" << built;
  const std::string refreshed = Text(converter.GetData());
  EXPECT_EQ(c.expected.count(refreshed), 1u) << c.title << "\n" << refreshed;
}

INSTANTIATE_TEST_SUITE_P(DynMnlz, MnlzCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

struct NumberCase {
  const char* stored;
  char separator;
  const char* text;
};

class MnlzNumbers : public ::testing::TestWithParam<NumberCase> {
 protected:
  // Passing '\0' clears the override after every case, even a failed one, so later tests see the
  // host's own separator.
  void TearDown() override { OverrideDecimalSeparator('\0'); }
};

// Only unit 2 has a row, so units 1, 3 and 4 are the idle object with an empty length. For
// example, "12.50" with ',' must read "12,5", and "007" loses its leading zeros.
TEST_P(MnlzNumbers, ValuesTakeTheGeneralNumberFormWithTheHostSeparator) {
  const NumberCase& c = GetParam();
  OverrideDecimalSeparator(c.separator);
  FixtureDb db = FixtureDb::Asutp();
  db.Exec("MNLZ", MnlzRow(2, "251", c.stored, "8"));
  SessionWithQuery source(db.Folder(), "ASUTP", DynMnlzSql());

  TJsonMnlz converter(source.session, source.query);
  const std::string unit2 = "{" + Pair("num_pl", "8") + "," + Pair(kLength, c.text) + "}";
  const std::string idle = "{" + Pair("num_pl", "") + "," + Pair(kLength, "") + "}";
  EXPECT_EQ(Text(converter.GetData()), "[" + idle + "," + unit2 + "," + idle + "," + idle + "]");
}

INSTANTIATE_TEST_SUITE_P(DynMnlz, MnlzNumbers,
                         ::testing::Values(NumberCase{"12", '.', "12"}, NumberCase{"007", '.', "7"},
                                           NumberCase{"12.50", '.', "12.5"},
                                           NumberCase{"-0.25", '.', "-0.25"},
                                           NumberCase{"12", ',', "12"},
                                           NumberCase{"12.50", ',', "12,5"},
                                           NumberCase{"0.125", ',', "0,125"}));

TEST(TJsonMnlz, CaptionTableHoldsExactlyTheSevenCaptions) {
  const TJsonMnlz::TCaptions expected = {{250, kSpeed}, {251, kLength},   {252, kTime},
                                         {254, kTemp},  {255, kWeightSk}, {256, kWeightPk},
                                         {258, kSeries}};
  // Exact equality proves the table holds no other ids, so 253 and 257 have no caption.
  EXPECT_EQ(TJsonMnlz::MakeParams(), expected);
}

}  // namespace
