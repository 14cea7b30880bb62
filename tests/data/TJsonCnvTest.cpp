/*
 * Checks that TJsonCnv turns an operations catalogue on EPP and output rows on CNV into a JSON
 * array of exactly three unit objects, ordered by unit. Each case seeds a fresh ASUTP fixture
 * database, opens the Tovrel query through SessionWithQuery, and builds a converter. It then
 * checks two arrays against the case's accepted texts: the one Data() holds from construction, and
 * a second one that GetData() reads again from the same query. Unit 1 decides whether anything is
 * published, while units 2 and 3 fall back to the idle object one by one.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DataFixtures.h"
#include "data/StoredQueries.h"
#include "data/TJsonCnv.h"

namespace {

// The object for a unit with no usable row: an empty heat number, the idle name and code "1".
// Cases where unit 1 fails expect it three times, so a bad unit 1 idles every unit, not only
// itself.
const std::string kIdleUnit = R"({"PL_NUM":"","name":"Простой","code_oper":"1"})";

// One parameterised case: the statements run on each schema before the converter is built, and the
// texts the result may equal.
struct CnvCase {
  const char* title;
  std::vector<std::string> catalogue;  // statements on EPP
  std::vector<std::string> output;     // statements on CNV
  std::set<std::string> expected;      // any of these texts (rows come in no defined order)
};

// Catalogue entries for operations 11 to 13 in the fixture's default group. The first case shows
// that group is accepted for unit 1, unlike group 31 in the fourth case.
std::vector<std::string> ThreeOperations() {
  return {CatalogueEntry("11", "Продувка"), CatalogueEntry("12", "Завалка"),
          CatalogueEntry("13", "Слив")};
}

// CnvRow takes the unit, the operation code, the heat number and optionally a message id. For
// example, CnvRow(3, "13", "3003") gives unit 3 the object with PL_NUM 3003 and code 13. The first
// case inserts units 3, 1, 2, yet expects 1, 2, 3, so objects follow unit order, not insertion
// order. In the NULL case, unit 1 keeps its own code 11 with the idle name and an empty PL_NUM.
std::vector<CnvCase> Cases() {
  return {
      {"one row per unit, unit 1 first",
       ThreeOperations(),
       {CnvRow(3, "13", "3003"), CnvRow(1, "11", "1001"), CnvRow(2, "12", "2002")},
       {R"([{"PL_NUM":"1001","name":"Продувка","code_oper":"11"},)"
        R"({"PL_NUM":"2002","name":"Завалка","code_oper":"12"},)"
        R"({"PL_NUM":"3003","name":"Слив","code_oper":"13"}])"}},
      {"empty tables give three idle units",
       {},
       {},
       {"[" + kIdleUnit + "," + kIdleUnit + "," + kIdleUnit + "]"}},
      {"unit 1 without a row empties the result",
       ThreeOperations(),
       {CnvRow(2, "12", "2002"), CnvRow(3, "13", "3003")},
       {"[" + kIdleUnit + "," + kIdleUnit + "," + kIdleUnit + "]"}},
      {"unit 1 with an operation outside group 30 empties the result",
       {CatalogueEntry("11", "Продувка", 31), CatalogueEntry("12", "Завалка")},
       {CnvRow(1, "11", "1001"), CnvRow(2, "12", "2002")},
       {"[" + kIdleUnit + "," + kIdleUnit + "," + kIdleUnit + "]"}},
      {"unit 1 under another message id empties the result",
       ThreeOperations(),
       {CnvRow(1, "11", "1001", 271), CnvRow(2, "12", "2002")},
       {"[" + kIdleUnit + "," + kIdleUnit + "," + kIdleUnit + "]"}},
      {"unit 2 without a row is idle",
       ThreeOperations(),
       {CnvRow(1, "11", "1001"), CnvRow(3, "13", "3003")},
       {R"([{"PL_NUM":"1001","name":"Продувка","code_oper":"11"},)" + kIdleUnit +
        R"(,{"PL_NUM":"3003","name":"Слив","code_oper":"13"}])"}},
      {"unit 3 with an unknown operation is idle",
       ThreeOperations(),
       {CnvRow(1, "11", "1001"), CnvRow(2, "12", "2002"), CnvRow(3, "99", "3003")},
       {R"([{"PL_NUM":"1001","name":"Продувка","code_oper":"11"},)"
        R"({"PL_NUM":"2002","name":"Завалка","code_oper":"12"},)" +
        kIdleUnit + "]"}},
      {"a NULL name is idle with the unit's own code, a NULL heat number is empty",
       {CatalogueEntry("11", "NULL"), CatalogueEntry("12", "Завалка")},
       {CnvRow(1, "11", "NULL"), CnvRow(2, "12", "2002")},
       {R"([{"PL_NUM":"","name":"Простой","code_oper":"11"},)"
        R"({"PL_NUM":"2002","name":"Завалка","code_oper":"12"},)" +
        kIdleUnit + "]"}},
      {"a name of blanks is kept, quotes and reverse solidi are escaped",
       {CatalogueEntry("11", "   "), CatalogueEntry("12", "A\"B\\C/D")},
       {CnvRow(1, "11", "7"), CnvRow(2, "12", "-8")},
       {R"([{"PL_NUM":"7","name":"   ","code_oper":"11"},)"
        R"({"PL_NUM":"-8","name":"A\"B\\C/D","code_oper":"12"},)" +
        kIdleUnit + "]"}},
      {"several rows of one unit: the objects come from one combination",
       ThreeOperations(),
       {CnvRow(1, "11", "1001"), CnvRow(2, "12", "2002"), CnvRow(2, "13", "2003")},
       {R"([{"PL_NUM":"1001","name":"Продувка","code_oper":"11"},)"
        R"({"PL_NUM":"2002","name":"Завалка","code_oper":"12"},)" +
            kIdleUnit + "]",
        R"([{"PL_NUM":"1001","name":"Продувка","code_oper":"11"},)"
        R"({"PL_NUM":"2003","name":"Слив","code_oper":"13"},)" +
            kIdleUnit + "]"}},
  };
}

class CnvCases : public ::testing::TestWithParam<CnvCase> {};

// Both the array built in the constructor and the one GetData rebuilds must be accepted, so the
// first refresh and a later one agree.
TEST_P(CnvCases, BuildsThreeUnitsFromTheFirstRow) {
  const CnvCase& c = GetParam();
  // A fresh database per case keeps one case's rows out of the next.
  FixtureDb db = FixtureDb::Asutp();
  for (const auto& sql : c.catalogue) db.Exec("EPP", sql);
  for (const auto& sql : c.output) db.Exec("CNV", sql);
  SessionWithQuery source(db.Folder(), "ASUTP", TovrelSql());

  // Built only after both schemas are seeded, because the constructor already reads the query:
  // Data() is checked without any GetData call first.
  TJsonCnv converter(source.session, source.query);
  const std::string built = Text(converter.Data());
  // A count of 1 means the text is one of the accepted ones; streaming it shows the actual array
  // when it is not.
  EXPECT_EQ(c.expected.count(built), 1u) << built;
  const std::string refreshed = Text(converter.GetData());
  EXPECT_EQ(c.expected.count(refreshed), 1u) << refreshed;
}

// Names come from the index because the titles hold spaces and non-ASCII letters, which gtest does
// not allow in parameter names.
INSTANTIATE_TEST_SUITE_P(Tovrel, CnvCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The public defaults behind the idle object; the name is compared by its code points.
TEST(TJsonCnv, DefaultsAreTheIdleNameAndCodeOne) {
  EXPECT_EQ(TJsonCnv::IdleName, Utf8({0x41F, 0x440, 0x43E, 0x441, 0x442, 0x43E, 0x439}));
  EXPECT_STREQ(TJsonCnv::IdleCode, "1");
}

}  // namespace
