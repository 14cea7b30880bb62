// Translation of the Oracle dialect: what is rewritten, and what must stay untouched.

#include <gtest/gtest.h>

#include "platform/db/OracleDialect.h"

namespace {

// One translation case. Only the text of the result is compared here.
struct Translation {
  const char* name;
  const char* oracle;
  // The expected text is compared byte for byte, so spacing matters. The translator inserts a
  // blank where a rewrite would touch a neighbouring word, as "select''from" gives "SELECT NULL
  // FROM".
  const char* translated;
};

class OracleTranslation : public testing::TestWithParam<Translation> {};

// The bind list and the clock parameter of the same result are checked separately in
// ListsBindsAndTheClockParameter.
TEST_P(OracleTranslation, RewritesAsExpected) {
  EXPECT_EQ(TranslateOracleSql(GetParam().oracle).text, GetParam().translated);
}

// The rows fix these rules. Outside literals and comments, unquoted words fold to upper case. An
// ORDER BY key without explicit NULLS gains NULLS LAST, or NULLS FIRST when descending, except
// where a literal or parenthesis is left open. '' becomes NULL. A bind becomes ?n, numbered by
// first appearance regardless of case. It is wrapped in ORA_BIND_NUM only beside arithmetic or
// comparison, not in a list, call, concatenation, before a dot, or as to_char(:x). A bare sysdate
// becomes the last parameter.
INSTANTIATE_TEST_SUITE_P(
    Cases, OracleTranslation,
    testing::Values(
        Translation{"OrderByAscendingNullsLast", "select a from t order by a",
                    "SELECT A FROM T ORDER BY A NULLS LAST"},
        Translation{"OrderByDescendingNullsFirst", "select a from t order by a desc, b asc, c",
                    "SELECT A FROM T ORDER BY A DESC NULLS FIRST, B ASC NULLS LAST, C NULLS LAST"},
        Translation{"ExplicitNullsKept", "select a from t order by a desc nulls last",
                    "SELECT A FROM T ORDER BY A DESC NULLS LAST"},
        Translation{"OrderByInsideOver", "select row_number() over(order by data desc) rn from t",
                    "SELECT ROW_NUMBER() OVER(ORDER BY DATA DESC NULLS FIRST) RN FROM T"},
        Translation{"OrderByExpressionWithParentheses",
                    "select a from t order by coalesce(a, b) desc limit 3",
                    "SELECT A FROM T ORDER BY COALESCE(A, B) DESC NULLS FIRST LIMIT 3"},
        Translation{"OrderByInSubquery", "select * from (select a from t order by a) x",
                    "SELECT * FROM (SELECT A FROM T ORDER BY A NULLS LAST) X"},
        Translation{"EmptyLiteralIsNull", "select * from t where a = ''",
                    "SELECT * FROM T WHERE A = NULL"},
        Translation{"EmptyLiteralTouchingWordsStaysApart", "select''from t where a=''and b=1",
                    "SELECT NULL FROM T WHERE A=NULL AND B=1"},
        Translation{"EmptyLiteralAfterColonMakesNoBind", "select :'' from t",
                    "SELECT : NULL FROM T"},
        Translation{"NumericBindAfterColonMakesNoBind", "select ::x * 2 from t",
                    "SELECT : ORA_BIND_NUM(?1) * 2 FROM T"},
        Translation{"NullOrderingBeforeATouchingWord", "select a from t order by 0limit 1",
                    "SELECT A FROM T ORDER BY 0 NULLS LAST LIMIT 1"},
        Translation{"BindBeforeADotMakesNoNumber", "select :x.sysdate from t",
                    "SELECT ?1 .SYSDATE FROM T"},
        Translation{"EmptyLiteralBeforeANamePart", "select ''#1 from t", "SELECT NULL #1 FROM T"},
        Translation{"UnterminatedLiteralGetsNoNullOrdering", "select a from t order by 'x",
                    "SELECT A FROM T ORDER BY 'x"},
        Translation{"UnclosedParenthesisGetsNoNullOrdering", "select a from t order by b, f(c",
                    "SELECT A FROM T ORDER BY B NULLS LAST, F(C"},
        Translation{"DoubledQuoteStaysOneLiteral", "select * from t where a = 'it''s'",
                    "SELECT * FROM T WHERE A = 'it''s'"},
        Translation{"LiteralEndingInDoubledQuote", "select 'a''' x, '''' y from t",
                    "SELECT 'a''' X, '''' Y FROM T"},
        Translation{
            "NothingInsideLiteralsOrComments",
            "select 'order by :x sysdate' -- order by sysdate :y\n, \"sysdate\" /* :z '' */ from t",
            "SELECT 'order by :x sysdate' -- order by sysdate :y\n, \"sysdate\" /* :z '' */ FROM "
            "T"},
        Translation{"UnquotedNamesFoldToUpperCase", "select x dt, y \"Dt\", Ёж from probs",
                    "SELECT X DT, Y \"Dt\", Ёж FROM PROBS"},
        Translation{"SysdateBecomesTheLastParameter",
                    "select trunc(SysDate) - :days + 1 from t where b = :x",
                    "SELECT TRUNC(?3) - ORA_BIND_NUM(?1) + 1 FROM T WHERE B = ORA_BIND_NUM(?2)"},
        Translation{"QualifiedOrCalledSysdateIsNotTheClock", "select t.sysdate, sysdate() from t",
                    "SELECT T.SYSDATE, SYSDATE() FROM T"},
        Translation{"RepeatedBindSharesItsNumber", "select :Days, :days from t",
                    "SELECT ?1, ?1 FROM T"},
        Translation{"BindsNextToComparisons", "where rn  >=:rowStart  and rn  <=:rowEnd",
                    "WHERE RN  >=ORA_BIND_NUM(?1)  AND RN  <=ORA_BIND_NUM(?2)"},
        Translation{"BindInListOrFunctionStaysText", "select lower(:t) from x where a in (:u)",
                    "SELECT LOWER(?1) FROM X WHERE A IN (?2)"},
        Translation{"ConcatenationIsNoNumber", "select :a || 'x' from t",
                    "SELECT ?1 || 'x' FROM T"},
        Translation{"TextBindBesideAComparisonStaysText",
                    "and lower(tipproby)=to_char(:type) and n = :n",
                    "AND LOWER(TIPPROBY)=?1 AND N = ORA_BIND_NUM(?2)"},
        Translation{"TextBindFormWithBlanksAndCase", "where a = To_Char ( :t )or b=1",
                    "WHERE A = ?1 OR B=1"},
        Translation{"TextBindTouchingAWordStaysApart", "select to_char(:t)from x",
                    "SELECT ?1 FROM X"},
        Translation{"ToCharOfMoreThanABindIsACall",
                    "where a = to_char(:d, 'dd') and b = to_char(:e + 1)",
                    "WHERE A = TO_CHAR(?1, 'dd') AND B = TO_CHAR(ORA_BIND_NUM(?2) + 1)"},
        Translation{"TextBindSharesItsNumberWithTheNumericPlace",
                    "where a = to_char(:x) and b = :x", "WHERE A = ?1 AND B = ORA_BIND_NUM(?1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// sysdate appears twice but yields one clock parameter. days in both spellings is ?1 and rowStart
// is ?2, so the clock is parameter 3, one past the two binds.
TEST(OracleTranslation, ListsBindsAndTheClockParameter) {
  TranslatedSql translated = TranslateOracleSql(
      "where data>trunc(sysdate)- :days and data< trunc(sysdate)- :DAYS+1 and x = :rowStart");
  // Bind names come back lower-cased and deduplicated in order of first appearance, so :DAYS adds
  // nothing and rowStart is listed as rowstart.
  EXPECT_EQ(translated.binds, (std::vector<std::string>{"days", "rowstart"}));
  EXPECT_EQ(translated.sysdateParameter, 3);
  // A statement without sysdate reports parameter 0, so no clock value needs binding.
  EXPECT_EQ(TranslateOracleSql("select 1 from t").sysdateParameter, 0);
}

// Unlike the translator's list, this keeps the first spelling's case. Later spellings of the same
// name are dropped regardless of case, and names inside single or double quotes are not binds.
TEST(OracleBindNames, FirstSpellingOfEachNameInOrder) {
  // :ROWSTART repeats rowStart, ':c' is a literal and ":d" a quoted name, leaving rowStart, b and
  // e.
  EXPECT_EQ(OracleBindNames("select :rowStart, :b, :ROWSTART, ':c', \":d\" from t where x = :e"),
            (std::vector<std::string>{"rowStart", "b", "e"}));
}

}  // namespace
