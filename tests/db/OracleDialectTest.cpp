// Translation of the Oracle dialect: what is rewritten, and what must stay untouched.

#include <gtest/gtest.h>

#include "platform/db/OracleDialect.h"

namespace {

struct Translation {
  const char* name;
  const char* oracle;
  const char* translated;
};

class OracleTranslation : public testing::TestWithParam<Translation> {};

TEST_P(OracleTranslation, RewritesAsExpected) {
  EXPECT_EQ(TranslateOracleSql(GetParam().oracle).text, GetParam().translated);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OracleTranslation,
    testing::Values(
        Translation{"OrderByAscendingNullsLast", "select a from t order by a",
                    "select a from t order by a NULLS LAST"},
        Translation{"OrderByDescendingNullsFirst", "select a from t order by a desc, b asc, c",
                    "select a from t order by a desc NULLS FIRST, b asc NULLS LAST, c NULLS LAST"},
        Translation{"ExplicitNullsKept", "select a from t order by a desc nulls last",
                    "select a from t order by a desc nulls last"},
        Translation{"OrderByInsideOver", "select row_number() over(order by data desc) rn from t",
                    "select row_number() over(order by data desc NULLS FIRST) rn from t"},
        Translation{"OrderByExpressionWithParentheses", "select a from t order by coalesce(a, b) desc limit 3",
                    "select a from t order by coalesce(a, b) desc NULLS FIRST limit 3"},
        Translation{"OrderByInSubquery", "select * from (select a from t order by a) x",
                    "select * from (select a from t order by a NULLS LAST) x"},
        Translation{"EmptyLiteralIsNull", "select * from t where a = ''", "select * from t where a = NULL"},
        Translation{"DoubledQuoteStaysOneLiteral", "select * from t where a = 'it''s'",
                    "select * from t where a = 'it''s'"},
        Translation{"LiteralEndingInDoubledQuote", "select 'a''' x, '''' y from t",
                    "select 'a''' x, '''' y from t"},
        Translation{"NothingInsideLiteralsOrComments",
                    "select 'order by :x sysdate' -- order by sysdate :y\n, \"sysdate\" /* :z '' */ from t",
                    "select 'order by :x sysdate' -- order by sysdate :y\n, \"sysdate\" /* :z '' */ from t"},
        Translation{"SysdateBecomesTheLastParameter", "select trunc(SysDate) - :days + 1 from t where b = :x",
                    "select trunc(?3) - ora_bind_num(?1) + 1 from t where b = ora_bind_num(?2)"},
        Translation{"QualifiedOrCalledSysdateIsNotTheClock", "select t.sysdate, sysdate() from t",
                    "select t.sysdate, sysdate() from t"},
        Translation{"RepeatedBindSharesItsNumber", "select :Days, :days from t",
                    "select ?1, ?1 from t"},
        Translation{"BindsNextToComparisons", "where rn  >=:rowStart  and rn  <=:rowEnd",
                    "where rn  >=ora_bind_num(?1)  and rn  <=ora_bind_num(?2)"},
        Translation{"BindInListOrFunctionStaysText", "select lower(:t) from x where a in (:u)",
                    "select lower(?1) from x where a in (?2)"},
        Translation{"ConcatenationIsNoNumber", "select :a || 'x' from t", "select ?1 || 'x' from t"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OracleTranslation, ListsBindsAndTheClockParameter) {
  TranslatedSql translated =
      TranslateOracleSql("where data>trunc(sysdate)- :days and data< trunc(sysdate)- :DAYS+1 and x = :rowStart");
  EXPECT_EQ(translated.binds, (std::vector<std::string>{"days", "rowstart"}));
  EXPECT_EQ(translated.sysdateParameter, 3);
  EXPECT_EQ(TranslateOracleSql("select 1 from t").sysdateParameter, 0);
}

TEST(OracleBindNames, FirstSpellingOfEachNameInOrder) {
  EXPECT_EQ(OracleBindNames("select :rowStart, :b, :ROWSTART, ':c', \":d\" from t where x = :e"),
            (std::vector<std::string>{"rowStart", "b", "e"}));
}

}  // namespace
