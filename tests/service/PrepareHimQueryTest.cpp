// The chemistry selection as it lands in the shared query: SQL lines 4 and 5 and the bound
// values, step by step, including what a failed npl leaves behind.

#include <gtest/gtest.h>

#include <string>

#include "ServiceFixture.h"
#include "data/StoredQueries.h"
#include "platform/rest/TDWParams.h"
#include "platform/rtl/Exceptions.h"
#include "service/HimSelection.h"
#include "service/UDmServer.h"

namespace {

// The five parameters as the REST layer passes them: the given ones, then the defaults.
TDWParams Params(std::initializer_list<std::pair<const char*, const char*>> given) {
  TDWParams params;
  for (const auto& [name, value] : given) params.Add(name, value);
  for (const auto& [name, value] : {std::pair{"days", "0"},
                                    {"type", "all"},
                                    {"rowstart", "0"},
                                    {"rowend", "10"},
                                    {"npl", "0"}}) {
    if (!params.ItemsString(name)) params.Add(name, value);
  }
  return params;
}

class PrepareHimQueryTest : public ::testing::Test {
 protected:
  PrepareHimQueryTest() : server_({}, {}), module_(server_.host) {}

  void Prepare(std::initializer_list<std::pair<const char*, const char*>> given) {
    module_.PrepareHimQuery(Params(given));
  }
  TOraQuery& Query() { return server_.dm->qHim; }
  std::string Line(std::size_t index) { return Query().SQL()[index]; }
  std::string Value(const char* name) { return Query().ParamByName(name).AsString(); }

  ServiceServer server_;
  TDMServer module_;
};

TEST_F(PrepareHimQueryTest, DayModeWritesTheDayWindowAndBindsEveryValue) {
  Prepare({{"days", "2"}, {"rowstart", "3"}, {"rowend", "7"}});
  EXPECT_EQ(Line(4), "where data>trunc(sysdate)- :days and data< trunc(sysdate)- :days+1");
  EXPECT_EQ(Line(4).size(), 66u);
  EXPECT_EQ(Line(5), "");
  EXPECT_EQ(Value("days"), "2");
  EXPECT_EQ(Value("rowStart"), "3");
  EXPECT_EQ(Value("rowEnd"), "7");
}

TEST_F(PrepareHimQueryTest, HeatModeWritesTheNumberWithoutItsTextForm) {
  Prepare({{"npl", "+0250001"}});
  EXPECT_EQ(Line(4), "where nplav=250001");
  for (const TOraParam& param : Query().Params()) EXPECT_NE(param.Name(), "days");
}

TEST_F(PrepareHimQueryTest, TypeLineLowerCasesCyrillicAndDoublesQuotes) {
  Prepare({{"type", "ШЛАК"}});
  EXPECT_EQ(Line(5), "and lower(tipproby)='шлак'");
  Prepare({{"type", "It's"}});
  EXPECT_EQ(Line(5), "and lower(tipproby)='it''s'");
  Prepare({{"type", "ALL"}});
  EXPECT_EQ(Line(5), "");
}

TEST_F(PrepareHimQueryTest, BadNplFailsAfterTheRowRangeAndKeepsThePreviousLines) {
  Prepare({{"npl", "100000"}, {"type", "steel"}});
  EXPECT_THROW(
      {
        try {
          Prepare({{"npl", "12a"}, {"rowstart", "4"}, {"rowend", "5"}, {"type", "other"}});
        } catch (const EConvertError& error) {
          EXPECT_STREQ(error.what(), "'12a' is not a valid integer value");
          throw;
        }
      },
      EConvertError);
  EXPECT_EQ(Value("rowStart"), "4");
  EXPECT_EQ(Value("rowEnd"), "5");
  EXPECT_EQ(Line(4), "where nplav=100000");
  EXPECT_EQ(Line(5), "and lower(tipproby)='steel'");
}

TEST_F(PrepareHimQueryTest, DayRequestAfterAHeatRequestBindsItsOwnDays) {
  Prepare({{"npl", "100000"}});
  Prepare({{"days", "5"}});
  EXPECT_EQ(Line(4), HimDayLine);
  EXPECT_EQ(Value("days"), "5");
}

struct ModeCase {
  int npl;
  bool heat;
};

class HeatNumberRange : public ::testing::TestWithParam<ModeCase> {};

TEST_P(HeatNumberRange, OnlyHundredThousandsOneToThreeNameAHeat) {
  EXPECT_EQ(him_selection::IsHeatNumber(GetParam().npl), GetParam().heat) << GetParam().npl;
}

INSTANTIATE_TEST_SUITE_P(Bounds, HeatNumberRange,
                         ::testing::Values(ModeCase{0, false}, ModeCase{99999, false},
                                           ModeCase{100000, true}, ModeCase{250001, true},
                                           ModeCase{399999, true}, ModeCase{400000, false},
                                           ModeCase{-100000, false}, ModeCase{-399999, false},
                                           ModeCase{2147483647, false},
                                           ModeCase{-2147483647 - 1, false}));

TEST(HimSelectionLines, TypeLineKeepsEveryQuoteInsideTheLiteral) {
  EXPECT_EQ(him_selection::TypeLine("all"), "");
  EXPECT_EQ(him_selection::TypeLine(""), "and lower(tipproby)=''");
  EXPECT_EQ(him_selection::TypeLine("'"), "and lower(tipproby)=''''");
  EXPECT_EQ(him_selection::TypeLine("x' or '1'='1"), "and lower(tipproby)='x'' or ''1''=''1'");
  EXPECT_EQ(him_selection::HeatLine(100000), "where nplav=100000");
}

}  // namespace
