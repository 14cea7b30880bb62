// The Oracle functions the session registers, run through real statements.

#include <gtest/gtest.h>

#include "QueryTestSupport.h"
#include "platform/db/OracleText.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Every test gets a fresh laboratory file with exactly one probs row, so a select over probs
// yields one value.
class OracleFunctions : public testing::Test {
 protected:
  // Wraps the expression in a select over probs and returns the text of the first column of the
  // first row. at() throws std::out_of_range if no row came back, so an empty result cannot pass
  // silently.
  std::string One(const std::string& expression) {
    ResultRows rows = RunSql(*session_, "select " + expression + " from probs");
    return rows.at(0).at(0);
  }
  void SetUp() override {
    // Without this row, a select over probs would return nothing and One would throw.
    db_.Exec("LAB", "INSERT INTO probs (NPLAV) VALUES (1);");
    session_ = ConnectTo(db_, "LAB");
  }
  FixtureDb db_ = FixtureDb::Lab();
  std::unique_ptr<TOraSession> session_;
};

struct DateFormatCase {
  const char* name;
  double julianDay;
  const char* format;
  const char* expected;
};

class ToCharOfDate : public OracleFunctions, public testing::WithParamInterface<DateFormatCase> {};

// The Julian day goes in as SQL text built by Literal, so to_char runs inside the statement on a
// plain number, as it would on a stored DATA value.
TEST_P(ToCharOfDate, FormatsLocalWallClock) {
  const auto& c = GetParam();
  EXPECT_EQ(One("to_char(" + Literal(c.julianDay) + ", '" + c.format + "')"), c.expected);
}

// 1e-9 of a day is about 86 microseconds. JustBeforeMidnightRoundsUp expects 02.01.2026 00:00, not
// the previous day at 23:59, and TwentyThreeFiftyNine shows that the same shortfall still formats
// as 23:59.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToCharOfDate,
    testing::Values(DateFormatCase{"Midnight", JulianDay(2026, 1, 2), "dd.mm.yyyy HH24:Mi",
                                   "02.01.2026 00:00"},
                    DateFormatCase{"JustBeforeMidnightRoundsUp", JulianDay(2026, 1, 2) - 1e-9,
                                   "dd.mm.yyyy HH24:Mi", "02.01.2026 00:00"},
                    DateFormatCase{"TwentyThreeFiftyNine", JulianDay(2026, 12, 31, 23, 59) - 1e-9,
                                   "HH24:Mi", "23:59"},
                    DateFormatCase{"AnyLetterCase", JulianDay(2025, 7, 9, 14, 5, 7),
                                   "DD.MM.YYYY hh24:MI:Ss", "09.07.2025 14:05:07"},
                    DateFormatCase{"OtherCharactersLiteral", JulianDay(2025, 7, 9, 14, 5),
                                   "yyyy/mm/dd \"at\" hh24-mi", "2025/07/09 at 14-05"},
                    DateFormatCase{"Noon", JulianDay(2024, 2, 29, 12, 0), "dd.mm.yyyy HH24:Mi",
                                   "29.02.2024 12:00"}),
    [](const auto& info) { return std::string(info.param.name); });

// Times from one second past midnight to one second before the next all truncate to the same local
// midnight. 12:00 is included because a Julian day number changes at noon, so trunc must not cut
// at that boundary.
TEST_F(OracleFunctions, TruncGivesLocalMidnight) {
  for (double time : {JulianDay(2026, 3, 4, 0, 0, 1), JulianDay(2026, 3, 4, 11, 59),
                      JulianDay(2026, 3, 4, 12, 0), JulianDay(2026, 3, 4, 23, 59, 59)}) {
    EXPECT_EQ(One("trunc(" + Literal(time) + ") = " + Literal(JulianDay(2026, 3, 4))), "1")
        << Literal(time);
  }
  EXPECT_EQ(
      One("trunc(" + Literal(JulianDay(2026, 3, 4)) + ") = " + Literal(JulianDay(2026, 3, 4))),
      "1");
  // trunc of NULL yields NULL, which One returns as an empty string.
  EXPECT_EQ(One("trunc(NULL)"), "");
}

TEST_F(OracleFunctions, SysdateIsTheLocalClock) {
  // 2.0 / 86400 is two seconds in days. The window opens before the statement runs and closes on a
  // clock read when the query text is built, so sysdate must fall inside it.
  double before = JulianNow() - 2.0 / 86400;
  std::string sysdate = "sysdate between " + Literal(before) + " and ";
  EXPECT_EQ(One(sysdate + Literal(JulianNow() + 2.0 / 86400)), "1");
}

// Accepted: leading zeros, surrounding blanks, a sign, a fraction and an exponent. '' and NULL
// become NULL. A comma mark, a second point, a bare sign or point, and trailing letters fail with
// ORA-01722 quoting the text.
TEST_F(OracleFunctions, ToNumberAcceptsNumbersOnly) {
  EXPECT_EQ(One("to_number('07')"), "7");
  EXPECT_EQ(One("to_number(' -2.50 ')"), "-2.5");
  EXPECT_EQ(One("to_number('1e3')"), "1000");
  EXPECT_EQ(One("to_number('')"), "");
  EXPECT_EQ(One("to_number(NULL)"), "");
  for (const char* bad : {"abc", "1,5", "1.2.3", "-", "12abc", "."}) {
    try {
      One(std::string("to_number('") + bad + "')");
      ADD_FAILURE() << bad;
    } catch (const EOraError& error) {
      EXPECT_EQ(std::string(error.what()), std::string("ORA-01722: invalid number: '") + bad + "'");
    }
  }
}

// A NUL in the text neither cuts the message nor hides what follows it.
TEST_F(OracleFunctions, InvalidNumberMessageShowsTheWholeText) {
  // The length constructor keeps the NUL as the third of six bytes. The expected message shows it
  // as a backslash and 0, followed by abc.
  const std::string text("12\0abc", 6);
  // One statement converts the bound text with to_number; the other compares it with a number
  // column, which converts it the same way.
  for (const char* sql :
       {"select to_number(:t) from probs", "select count(*) from probs where nplav < :t"}) {
    TOraQuery query;
    query.Session = session_.get();
    query.SQL().Add(sql);
    query.ParamByName("t").SetAsString(text);
    try {
      query.Open();
      ADD_FAILURE() << sql;
    } catch (const EOraError& error) {
      EXPECT_EQ(std::string(error.what()), "ORA-01722: invalid number: '12\\0abc'") << sql;
    }
  }
}

TEST_F(OracleFunctions, LowerIsUnicode) {
  EXPECT_EQ(One("lower('МЕТАЛЛ Шлак ЁЖ Mixed')"), "металл шлак ёж mixed");
  EXPECT_EQ(One("lower(NULL)"), "");
}

// A leading '+' and a point with digits on only one side are accepted. An exponent without digits,
// hex, "inf" and empty text give an empty result.
TEST(OracleNumberText, ParsesStrictly) {
  EXPECT_EQ(ParseOracleNumber("+3"), 3.0);
  EXPECT_EQ(ParseOracleNumber(".5"), 0.5);
  EXPECT_EQ(ParseOracleNumber("5."), 5.0);
  EXPECT_FALSE(ParseOracleNumber("1e"));
  EXPECT_FALSE(ParseOracleNumber("0x10"));
  EXPECT_FALSE(ParseOracleNumber("inf"));
  EXPECT_FALSE(ParseOracleNumber(""));
}

}  // namespace
