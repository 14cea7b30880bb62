// The chemistry selection from the request's parameters, and how it lands in the shared query:
// SQL lines 4 and 5 take one of their fixed texts and every value is bound, step by step,
// including what a failed npl leaves behind.

#include <gtest/gtest.h>

#include <string>

#include "ServiceFixture.h"
#include "data/HimSelection.h"
#include "data/StoredQueries.h"
#include "platform/rest/TDWParams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnicodeText.h"
#include "service/UDmServer.h"

namespace {

// The five parameters as the REST layer passes them: the given ones, then the defaults.
TDWParams Params(std::initializer_list<std::pair<const char*, const char*>> given) {
  // A default is added only when ItemsString finds no item of that name, so a given value always
  // wins. For example, {{"days","2"}} keeps days=2 and gains type=all, rowstart=0, rowend=10 and
  // npl=0.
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
  // server_ is declared before module_, so it is built first, and module_ can take a reference to
  // server_.host. ServiceServer({}, {}) adds no rows to either database.
  PrepareHimQueryTest() : server_({}, {}), module_(server_.host) {}

  // The request's selection, written into qHim as the converter's turn writes it.
  void Prepare(std::initializer_list<std::pair<const char*, const char*>> given) {
    // PrepareHimQuery makes the selection first and may throw on a bad npl. ApplyHimSelection
    // writes into qHim only after that, so a throw leaves qHim untouched.
    ApplyHimSelection(Query(), module_.PrepareHimQuery(Params(given)));
  }
  TOraQuery& Query() { return server_.dm->qHim; }
  std::string Line(std::size_t index) { return Query().SQL()[index]; }
  std::string Value(const char* name) { return Query().ParamByName(name).AsString(); }
  // Names scans the query's parameter list, so a false result means nothing is bound under that
  // name, even if an earlier request bound it.
  bool Names(const char* name) {
    for (const TOraParam& param : Query().Params()) {
      if (param.Name() == name) return true;
    }
    return false;
  }

  ServiceServer server_;
  TDMServer module_;
};

TEST_F(PrepareHimQueryTest, DayModeWritesTheDayWindowAndBindsEveryValue) {
  // npl defaults to 0, which is no heat number, so day mode is chosen. type defaults to "all",
  // which writes no filter and binds no type.
  Prepare({{"days", "2"}, {"rowstart", "3"}, {"rowend", "7"}});
  EXPECT_EQ(Line(4), "where data>trunc(sysdate)- :days and data< trunc(sysdate)- :days+1");
  EXPECT_EQ(Line(4).size(), 66u);
  EXPECT_EQ(Line(5), "");
  EXPECT_EQ(Value("days"), "2");
  EXPECT_EQ(Value("rowStart"), "3");
  EXPECT_EQ(Value("rowEnd"), "7");
  EXPECT_FALSE(Names("npl"));
  EXPECT_FALSE(Names("type"));
}

TEST_F(PrepareHimQueryTest, HeatModeBindsTheNumberNotItsTextForm) {
  // "+0250001" reads as 250001, inside the heat range, so heat mode is chosen. The unreadable days
  // is neither parsed nor bound.
  Prepare({{"npl", "+0250001"}, {"days", "abc"}});
  EXPECT_EQ(Line(4), "where nplav=:npl");
  EXPECT_EQ(Value("npl"), "250001");
  EXPECT_EQ(Query().ParamByName("npl").DataType(), TFieldType::ftInteger);
  EXPECT_FALSE(Names("days"));
}

TEST_F(PrepareHimQueryTest, TypeIsLowerCasedAndBoundAsTextNeverWritten) {
  Prepare({{"type", "ШЛАК"}});
  EXPECT_EQ(Line(5), "and lower(tipproby)=to_char(:type)");
  EXPECT_EQ(Value("type"), "шлак");
  EXPECT_EQ(Query().ParamByName("type").DataType(), TFieldType::ftString);
  for (const char* type : {"It's", "x' or '1'='1", "')--", "'"}) {
    Prepare({{"type", type}});
    EXPECT_EQ(Line(5), HimTypeFilterLine) << type;
    EXPECT_EQ(Value("type"), UnicodeLower(type)) << type;
  }
  Prepare({{"type", ""}});
  EXPECT_EQ(Line(5), HimTypeFilterLine);
  EXPECT_EQ(Value("type"), "");  // the empty text binds as no value (TOraParam.h)
  // "ALL" lowercases to "all", which selects no filter at all.
  Prepare({{"type", "ALL"}});
  EXPECT_EQ(Line(5), "");
  EXPECT_FALSE(Names("type"));
}

// The selection is made before the query is touched: a bad npl changes nothing in it.
TEST_F(PrepareHimQueryTest, BadNplFailsAndLeavesTheQueryAsItWas) {
  // The first call leaves a heat-mode query with type steel and rows 1..2. The inner catch checks
  // the message and rethrows so that EXPECT_THROW still sees the exception.
  Prepare({{"npl", "100000"}, {"type", "steel"}, {"rowstart", "1"}, {"rowend", "2"}});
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
  EXPECT_EQ(Value("rowStart"), "1");
  EXPECT_EQ(Value("rowEnd"), "2");
  EXPECT_EQ(Line(4), HimHeatLine);
  EXPECT_EQ(Value("npl"), "100000");
  EXPECT_EQ(Value("type"), "steel");
}

TEST_F(PrepareHimQueryTest, DayRequestAfterAHeatRequestBindsItsOwnDays) {
  // The second request removes the npl binding and does not carry it forward beside days.
  Prepare({{"npl", "100000"}});
  Prepare({{"days", "5"}});
  EXPECT_EQ(Line(4), HimDayLine);
  EXPECT_EQ(Value("days"), "5");
  EXPECT_FALSE(Names("npl"));
}

struct SelectionCase {
  const char* npl;
  bool heat;
};

class SelectionOfRequest : public PrepareHimQueryTest,
                           public ::testing::WithParamInterface<SelectionCase> {};

// npl as sent: the mode it selects, and in heat-number mode the number it binds.
TEST_P(SelectionOfRequest, ModeAndValues) {
  // PrepareHimQuery is called alone, without ApplyHimSelection. rowstart falls back to its default
  // "0".
  const HimSelection selection = module_.PrepareHimQuery(
      Params({{"npl", GetParam().npl}, {"days", "3"}, {"type", "Ковш"}, {"rowend", "9"}}));
  EXPECT_EQ(selection.heat.has_value(), GetParam().heat) << GetParam().npl;
  // In heat mode days comes back empty even though "3" was sent.
  EXPECT_EQ(selection.days, GetParam().heat ? "" : "3") << GetParam().npl;
  EXPECT_EQ(selection.type, "ковш");
  EXPECT_EQ(selection.rowStart, "0");
  EXPECT_EQ(selection.rowEnd, "9");
}

// Leading zeros and the hex form 0x3D091 (250001) both read as heat numbers. The empty text, any
// case of "null" and negative numbers select day mode rather than failing.
INSTANTIATE_TEST_SUITE_P(
    Bounds, SelectionOfRequest,
    ::testing::Values(SelectionCase{"0", false}, SelectionCase{"99999", false},
                      SelectionCase{"100000", true}, SelectionCase{"000100000", true},
                      SelectionCase{"399999", true}, SelectionCase{"400000", false},
                      SelectionCase{"-250001", false}, SelectionCase{"", false},
                      SelectionCase{"null", false}, SelectionCase{"NuLl", false},
                      SelectionCase{"0x3D091", true}));

struct ModeCase {
  int npl;
  bool heat;
};

class HeatNumberRange : public ::testing::TestWithParam<ModeCase> {};

TEST_P(HeatNumberRange, OnlyHundredThousandsOneToThreeNameAHeat) {
  // Of keeps heat only for a heat number. Comparing the optional with an int is true only when it
  // holds exactly that npl.
  EXPECT_EQ(HimSelection::IsHeatNumber(GetParam().npl), GetParam().heat) << GetParam().npl;
  const HimSelection selection = HimSelection::Of(GetParam().npl, "1", "all", "0", "10");
  EXPECT_EQ(selection.heat == GetParam().npl, GetParam().heat);
}

// The heat range is 100000..399999 inclusive. Its negatives and the int extremes fall outside it.
INSTANTIATE_TEST_SUITE_P(Bounds, HeatNumberRange,
                         ::testing::Values(ModeCase{0, false}, ModeCase{99999, false},
                                           ModeCase{100000, true}, ModeCase{250001, true},
                                           ModeCase{399999, true}, ModeCase{400000, false},
                                           ModeCase{-100000, false}, ModeCase{-399999, false},
                                           ModeCase{2147483647, false},
                                           ModeCase{-2147483647 - 1, false}));

}  // namespace
