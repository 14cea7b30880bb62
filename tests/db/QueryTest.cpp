// TOraQuery: parameters, fields, field text, navigation, bound text.

#include <gtest/gtest.h>

#include <cstdio>

#include "QueryTestSupport.h"
#include "data/StoredQueries.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"

namespace {

// Every test gets a fresh laboratory file and a session. TearDown calls
// OverrideDecimalSeparator('\0') so that the separator FieldTextOfColumn sets does not carry into
// later tests.
class QueryOnLab : public testing::Test {
 protected:
  void SetUp() override { session_ = ConnectTo(db_, "LAB"); }
  void TearDown() override { OverrideDecimalSeparator('\0'); }

  // Gives the query the fixture's session and a single SQL line. It is on the heap so helpers can
  // return it and a test can hold several at once.
  std::unique_ptr<TOraQuery> MakeQuery(const std::string& sql) {
    auto query = std::make_unique<TOraQuery>();
    query->Session = session_.get();
    query->SQL().Add(sql);
    return query;
  }

  // Opens a query over two rows whose second fails to convert, checks that the error surfaces
  // from Next (not Open) with the engine's text and leaves the query at its end with empty
  // fields, and returns the query for further checks.
  std::unique_ptr<TOraQuery> ExpectErrorOnTheSecondRowFromNext(bool uniDirectional) {
    // In nplav order, '1.5' converts on the first row and 'abc' fails on the second.
    db_.Exec("LAB", "INSERT INTO probs (NPLAV, TIPPROBY) VALUES (1, '1.5'), (2, 'abc');");
    auto query = MakeQuery("select to_number(tipproby) v from probs order by nplav");
    query->UniDirectional = uniDirectional;
    query->Open();
    EXPECT_EQ(query->Fields(0).AsString(), "1.5");
    try {
      query->Next();
      ADD_FAILURE() << "no error";
    } catch (const EOraError& error) {
      EXPECT_STREQ(error.what(), "ORA-01722: invalid number: 'abc'");
    }
    // After the failure the query is at its end and the field reads empty, not the stale 1.5.
    EXPECT_TRUE(query->Eof());
    EXPECT_EQ(query->Fields(0).AsString(), "");
    // The caller gets the query back, so the forward-only variant can check what the failed read
    // released.
    return query;
  }

  FixtureDb db_ = FixtureDb::Lab();
  std::unique_ptr<TOraSession> session_;
};

// --- parameters across changes of the SQL text ---------------------------------------------

class HimQueryParams : public QueryOnLab {
 protected:
  // Loads the stored HimSql text and declares three integer parameters without values. Later line
  // edits keep or drop each one depending on whether the text still names it.
  void SetUp() override {
    QueryOnLab::SetUp();
    query_.Session = session_.get();
    query_.SQL().Assign(HimSql());
    for (const char* name : {"days", "rowStart", "rowEnd"})
      query_.DeclareParam(name, TFieldType::ftInteger);
  }
  // Names in the order Params() yields them.
  std::vector<std::string> ParamNames() {
    std::vector<std::string> names;
    for (const auto& param : query_.Params()) names.push_back(param.Name());
    return names;
  }
  TOraQuery query_;
};

TEST_F(HimQueryParams, DeclaredParamsInOrderWithoutValue) {
  EXPECT_EQ(ParamNames(), (std::vector<std::string>{"days", "rowStart", "rowEnd"}));
  for (const auto& param : query_.Params()) {
    EXPECT_TRUE(param.IsNull());
    EXPECT_EQ(param.DataType(), TFieldType::ftInteger);
  }
}

// Values are set by names in any case.
TEST_F(HimQueryParams, ValuesSurviveLineReplacementByNameWithoutCase) {
  query_.ParamByName("rowstart").SetAsString("2");
  query_.ParamByName("ROWEND").SetAsString("5");
  query_.ParamByName("Days").SetAsString("1");

  query_.SQL().Put(4, "where nplav=100000");  // names no day parameter: days is dropped
  EXPECT_EQ(ParamNames(), (std::vector<std::string>{"rowStart", "rowEnd"}));
  // A name the text no longer contains is gone, and ParamByName throws EDatabaseError for it.
  EXPECT_THROW(query_.ParamByName("days"), EDatabaseError);
  EXPECT_EQ(query_.ParamByName("rowStart").AsString(), "2");
  // SetAsString replaced the declared ftInteger, so the kind follows the last setter, not the
  // declaration.
  EXPECT_EQ(query_.ParamByName("rowStart").DataType(), TFieldType::ftString);

  query_.SQL().Put(4, HimSql()[4]);  // the stored day window: days comes back without value
  EXPECT_EQ(ParamNames(), (std::vector<std::string>{"days", "rowStart", "rowEnd"}));
  EXPECT_TRUE(query_.ParamByName("days").IsNull());
  // Editing an unrelated line keeps rowEnd's value of 5.
  query_.SQL().Put(5, "and lower(tipproby)='шлак'");
  EXPECT_EQ(query_.ParamByName("rowEnd").AsString(), "5");
}

// Editing any line closes an open query and clears its field list.
TEST_F(HimQueryParams, ChangingTheTextClosesTheQuery) {
  query_.Open();
  EXPECT_TRUE(query_.Active());
  query_.SQL().Put(5, "");
  EXPECT_FALSE(query_.Active());
  EXPECT_EQ(query_.FieldCount(), 0);
}

// The misspelled name is quoted in the message exactly as given.
TEST_F(HimQueryParams, UnknownParameterNameFails) {
  try {
    query_.ParamByName("rowstar");
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Parameter 'rowstar' not found");
  }
}

// Only :D and :e count. ':a' sits in a literal, :b in a line comment and :c in a block comment. :D
// and :d are one parameter, named by its first spelling, D.
TEST_F(QueryOnLab, BindNamesInLiteralsAndCommentsAreNoParameters) {
  auto query = MakeQuery("select ':a' x, -- :b\n /* :c */ :D + :d y from probs where nplav = :e");
  std::vector<std::string> names;
  for (const auto& param : query->Params()) names.push_back(param.Name());
  EXPECT_EQ(names, (std::vector<std::string>{"D", "e"}));
}

// --- bound text ----------------------------------------------------------------------------

struct BoundText {
  const char* name;
  bool hasValue;
  const char* value;
  const char* expectedCount;  // nullptr: the statement fails with the invalid-number error
};

class BoundTextRule : public QueryOnLab, public testing::WithParamInterface<BoundText> {};

// When expectedCount is null the test expects Open to throw ORA-01722 quoting the value, checks
// that the query stayed closed, and returns early. Otherwise it reads the count.
TEST_P(BoundTextRule, ConvertsAsOracleWhereTheSqlComparesWithNumbers) {
  db_.Exec("LAB", "INSERT INTO probs (NPLAV) VALUES (1), (2), (3), (4);");
  auto query = MakeQuery("select count(*) n from probs where nplav <= :limit");
  if (GetParam().hasValue) query->ParamByName("limit").SetAsString(GetParam().value);
  if (!GetParam().expectedCount) {
    try {
      query->Open();
      FAIL() << "opened";
    } catch (const EOraError& error) {
      EXPECT_EQ(std::string(error.what()),
                std::string("ORA-01722: invalid number: '") + GetParam().value + "'");
    }
    EXPECT_FALSE(query->Active());
    return;
  }
  query->Open();
  EXPECT_EQ(query->FieldByName("n").AsString(), GetParam().expectedCount);
}

// Rows hold nplav 1 to 4. " 2 " trims to 2. 2.5 admits 1 and 2. 1e1 is 10, which admits all four.
// An empty value and no value both bind NULL, and comparison with NULL matches no row, giving 0.
INSTANTIATE_TEST_SUITE_P(Cases, BoundTextRule,
                         testing::Values(BoundText{"Numeric", true, "3", "3"},
                                         BoundText{"Blanks", true, " 2 ", "2"},
                                         BoundText{"Fraction", true, "2.5", "2"},
                                         BoundText{"Exponent", true, "1e1", "4"},
                                         BoundText{"EmptyIsNull", true, "", "0"},
                                         BoundText{"NoValue", false, "", "0"},
                                         BoundText{"Letters", true, "abc", nullptr},
                                         BoundText{"TrailingLetter", true, "3x", nullptr},
                                         BoundText{"Comma", true, "2,5", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// Neither parameter sits beside a comparison operator. The integer 7 matches through the IN list
// and the text through LIKE, so exactly one row counts.
TEST_F(QueryOnLab, IntegerParameterAndTextParameterWithoutOperator) {
  db_.Exec("LAB", "INSERT INTO probs (TIPPROBY, NPLAV) VALUES ('abc', 7);");
  auto query = MakeQuery("select count(*) n from probs where nplav in (:n) and tipproby like :t");
  query->ParamByName("n").SetAsInteger(7);
  query->ParamByName("t").SetAsString("abc");
  query->Open();
  EXPECT_EQ(query->FieldByName("N").AsInteger(), 1);
}

// --- fields and field text -----------------------------------------------------------------

struct FieldTextCase {
  const char* name;
  const char* column;
  const char* storedValue;  // SQL expression
  // Expected AsString with the separator forced to '.', then to ','. Integers, NULL, text and
  // dates read the same under both.
  const char* withPoint;
  const char* withComma;
};

class FieldTextOfColumn : public QueryOnLab, public testing::WithParamInterface<FieldTextCase> {};

// The same open row is read twice, with the separator changed in between, so AsString formats at
// each call rather than at Open.
TEST_P(FieldTextOfColumn, MatchesTheDeclaredKind) {
  const FieldTextCase& c = GetParam();
  db_.Exec("LAB",
           std::string("INSERT INTO probs (") + c.column + ") VALUES (" + c.storedValue + ");");
  auto query = MakeQuery(std::string("select ") + c.column + " from probs");
  query->Open();
  OverrideDecimalSeparator('.');
  EXPECT_EQ(query->Fields(0).AsString(), c.withPoint);
  OverrideDecimalSeparator(',');
  EXPECT_EQ(query->Fields(0).AsString(), c.withComma);
}

// Floats show at most 15 significant digits: 0.1 + 0.2 shows as 0.3, and 1.23456789012345678 as
// 1.23456789012346. A whole 5 shows no fraction. Text keeps its trailing blanks. The DATA
// expression adds 8 h 5 min 9 s, as a fraction of 86400 seconds, to the midnight shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldTextOfColumn,
    testing::Values(FieldTextCase{"Integer", "NPLAV", "123456", "123456", "123456"},
                    FieldTextCase{"NegativeInteger", "NPROB", "-42", "-42", "-42"},
                    FieldTextCase{"FloatWhole", "C", "5", "5", "5"},
                    FieldTextCase{"FloatFraction", "C", "0.5", "0.5", "0,5"},
                    FieldTextCase{"FloatNegative", "MN", "-0.125", "-0.125", "-0,125"},
                    FieldTextCase{"NoThousandsSeparator", "SI", "1234567.25", "1234567.25",
                                  "1234567,25"},
                    FieldTextCase{"RoundedTo15Digits", "S", "0.1 + 0.2", "0.3", "0,3"},
                    FieldTextCase{"FifteenSignificant", "P", "1.23456789012345678",
                                  "1.23456789012346", "1,23456789012346"},
                    FieldTextCase{"Null", "CR", "NULL", "", ""},
                    FieldTextCase{"Text", "TIPPROBY", "'Металл  '", "Металл  ", "Металл  "},
                    FieldTextCase{"Date", "DATA", "2461387.5 + (8 * 3600 + 5 * 60 + 9) / 86400.0",
                                  "13.12.2026 08:05:09", "13.12.2026 08:05:09"}),
    [](const auto& info) { return std::string(info.param.name); });

// Declared column types give ftString, ftDate, ftInteger and ftFloat. Of the computed columns,
// to_number('5') is ftFloat and 1 + 1 is ftInteger.
TEST_F(QueryOnLab, FieldKindsFollowDeclaredTypesAndValues) {
  db_.Exec("LAB", "INSERT INTO probs (TIPPROBY, DATA, NPLAV, C) VALUES ('x', 2461387.5, 1, 2);");
  auto query =
      MakeQuery("select tipproby, data, nplav, c, to_number('5') num, 1 + 1 two from probs");
  query->Open();
  EXPECT_EQ(FieldNames(*query),
            (std::vector<std::string>{"TIPPROBY", "DATA", "NPLAV", "C", "NUM", "TWO"}));
  std::vector<TFieldType> kinds;
  for (int i = 0; i < query->FieldCount(); ++i) kinds.push_back(query->Fields(i).DataType());
  EXPECT_EQ(kinds, (std::vector<TFieldType>{TFieldType::ftString, TFieldType::ftDate,
                                            TFieldType::ftInteger, TFieldType::ftFloat,
                                            TFieldType::ftFloat, TFieldType::ftInteger}));
}

// The unquoted alias dt becomes DT, the quoted "Dt" keeps its case, an unaliased count(*) is named
// by its upper-cased text, and "x y" keeps its blank.
TEST_F(QueryOnLab, UnquotedNamesUpperCasedQuotedNamesKeepTheirCase) {
  auto query = MakeQuery("select nplav dt, nplav \"Dt\", count(*), nprob as \"x y\" from probs");
  query->Open();
  EXPECT_EQ(FieldNames(*query), (std::vector<std::string>{"DT", "Dt", "COUNT(*)", "x y"}));
}

// The query read its whole result at Open, so the writer's update succeeds while it is open. Next
// still shows the old 2, and only a new Open sees 11 and 12.
TEST_F(QueryOnLab, AnOpenQueryDoesNotBlockTheProcessThatUpdatesTheFiles) {
  db_.Exec("LAB", "INSERT INTO probs (NPLAV) VALUES (1), (2);");
  auto query = MakeQuery("select nplav from probs order by nplav");
  query->Open();
  EXPECT_EQ(query->Fields(0).AsString(), "1");
  db_.Exec("LAB",
           "UPDATE probs SET NPLAV = NPLAV + 10;");  // throws "database is locked" if blocked
  query->Next();
  EXPECT_EQ(query->Fields(0).AsString(), "2");  // the result read at Open
  query->Close();
  query->Open();
  EXPECT_EQ(ReadAll(*query), ResultRows({{"11"}, {"12"}}));
}

// Without rows the field list still has all three columns, and each reads as empty text, 0 or
// null.
TEST_F(QueryOnLab, EveryFieldIsEmptyWithoutRows) {
  auto query = MakeQuery("select nplav, c, tipproby from probs");
  query->Open();
  EXPECT_TRUE(query->Eof());
  EXPECT_EQ(query->FieldCount(), 3);
  EXPECT_EQ(query->FieldByName("nplav").AsString(), "");
  EXPECT_EQ(query->FieldByName("NPLAV").AsInteger(), 0);
  EXPECT_TRUE(query->FieldByName("c").IsNull());
}

// The field name is quoted in the message exactly as asked.
TEST_F(QueryOnLab, UnknownFieldNameFails) {
  auto query = MakeQuery("select nplav from probs");
  query->Open();
  try {
    query->FieldByName("PL_NUM_1");
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Field 'PL_NUM_1' not found");
  }
}

// Descending order puts the NULL nplav first, and its AsInteger is 0. The text '12' converts to
// 12, while 'x1' on the next row throws EConvertError.
TEST_F(QueryOnLab, AsIntegerOfNullIsZeroAndOfTextIsChecked) {
  db_.Exec("LAB", "INSERT INTO probs (NPLAV, TIPPROBY) VALUES (NULL, '12'), (5, 'x1');");
  auto query = MakeQuery("select nplav, tipproby from probs order by nplav desc");
  query->Open();
  EXPECT_EQ(query->FieldByName("nplav").AsInteger(), 0);  // descending: NULL first
  EXPECT_EQ(query->FieldByName("tipproby").AsInteger(), 12);
  query->Next();
  EXPECT_EQ(query->FieldByName("nplav").AsInteger(), 5);
  EXPECT_THROW(query->FieldByName("tipproby").AsInteger(), EConvertError);
}

// char(0) stores a NUL inside the text. The message shows it as a backslash and 0, and still shows
// the 'x' after it.
TEST_F(QueryOnLab, AsIntegerMessageShowsTheWholeText) {
  db_.Exec("LAB", "INSERT INTO probs (TIPPROBY) VALUES ('7' || char(0) || 'x');");
  auto query = MakeQuery("select tipproby from probs");
  query->Open();
  try {
    query->Fields(0).AsInteger();
    FAIL() << "converted";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'7\\0x' is not a valid integer value");
  }
}

// --- navigation ----------------------------------------------------------------------------

TEST_F(QueryOnLab, FirstRewindsWithoutExecutingAgain) {
  // random() differs on each execution. The second ReadAll, starting at Eof, returns the same
  // three values, so it rewinds over the rows already read. Close and Open run the statement again
  // and give new values.
  auto query = MakeQuery("select random() r from (select 1 union all select 2 union all select 3)");
  query->Open();
  ResultRows first = ReadAll(*query);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(query->Eof());
  EXPECT_EQ(ReadAll(*query), first);
  query->Close();
  query->Open();
  EXPECT_NE(ReadAll(*query), first);
}

// The buffered variant of the helper, where the query keeps the rows it has read.
TEST_F(QueryOnLab, ErrorOnALaterRowSurfacesFromNext) { ExpectErrorOnTheSecondRowFromNext(false); }

// Forward-only reading: the same rows and field texts, each read as the cursor moves; the
// read ends (and lets the process that updates the files write) once the last row is passed.
TEST_F(QueryOnLab, UniDirectionalReadsEveryRowOnceAndThenReleasesTheFiles) {
  // The rows mix text, NULL, Cyrillic, a small float and a NULL float, so field texts can be
  // compared across the two reading modes.
  db_.Exec("LAB",
           "INSERT INTO probs (NPLAV, TIPPROBY, C) VALUES (1, 'a', 0.5), (2, NULL, 1e-5),"
           " (3, 'Сталь', NULL);");
  auto buffered = MakeQuery("select nplav, tipproby, c from probs order by nplav");
  buffered->Open();
  const ResultRows expected = ReadAll(*buffered);
  ASSERT_EQ(expected.size(), 3u);

  auto query = MakeQuery("select nplav, tipproby, c from probs order by nplav");
  query->UniDirectional = true;
  query->Open();
  // The forward-only query reports the same kind for c as the buffered one.
  EXPECT_EQ(query->FieldByName("c").DataType(), buffered->FieldByName("c").DataType());
  EXPECT_EQ(ReadAll(*query), expected);
  EXPECT_TRUE(query->Eof());
  db_.Exec("LAB", "UPDATE probs SET NPLAV = NPLAV + 10;");  // throws "database is locked" if held
  EXPECT_THROW(query->First(), EDatabaseError);             // no way back
  query->Close();
  // Reopening runs the statement again and sees the update, so the first row now reads 11.
  query->Open();
  EXPECT_EQ(query->Fields(0).AsString(), "11");
  query->First();  // still on the first row: allowed
  query->Close();
  db_.Exec("LAB", "UPDATE probs SET NPLAV = NPLAV + 10;");  // Close ended the unfinished read
}

// The writer's update right after the helper shows that the failed forward-only read released the
// files. An empty forward-only result then opens at Eof with its column still described.
TEST_F(QueryOnLab, UniDirectionalErrorOnALaterRowSurfacesFromNext) {
  auto query = ExpectErrorOnTheSecondRowFromNext(true);
  db_.Exec("LAB", "UPDATE probs SET NPLAV = NPLAV + 10;");  // the failed read let go
  query->Close();
  auto empty = MakeQuery("select nplav from probs where nplav < 0");
  empty->UniDirectional = true;
  empty->Open();
  EXPECT_TRUE(empty->Eof());
  EXPECT_EQ(empty->FieldCount(), 1);
}

TEST_F(QueryOnLab, OpenWithoutConnectedSessionFails) {
  // Open on a disconnected session throws EDatabaseError and leaves the query inactive.
  session_->Disconnect();
  auto query = MakeQuery("select 1");
  EXPECT_THROW(query->Open(), EDatabaseError);
  EXPECT_FALSE(query->Active());
}

// After the failed Open the query accepts a corrected first line and opens.
TEST_F(QueryOnLab, SyntaxErrorCarriesTheEngineMessageAndQueryStaysUsable) {
  auto query = MakeQuery("select nplav frm probs where");
  EXPECT_THROW(query->Open(), EOraError);
  EXPECT_FALSE(query->Active());
  query->SQL().Put(0, "select nplav from probs");
  EXPECT_NO_THROW(query->Open());
}

// MarkBroken followed by Connect gives the session a new connection. A query opened and closed
// before the reconnect opens again on it and reads the row 9.
TEST_F(QueryOnLab, StatementsAreReusedAfterTheSessionReconnects) {
  db_.Exec("LAB", "INSERT INTO probs (NPLAV) VALUES (9);");
  auto query = MakeQuery("select nplav from probs");
  query->Open();
  query->Close();
  session_->MarkBroken();
  session_->Connect();
  query->Open();
  EXPECT_EQ(ReadAll(*query), ResultRows({{"9"}}));
}

// Put closes the query, so each Open runs the new text without a Close. Only nplav 1 to 3 exist,
// so limit 2 counts 2 and limit 7 counts 3. The 20 texts are run three times over.
TEST_F(QueryOnLab, ManyTextsOnOneQuery) {
  db_.Exec("LAB", "INSERT INTO probs (NPLAV) VALUES (1), (2), (3);");
  auto query = MakeQuery("");
  for (int round = 0; round < 3; ++round) {
    for (int limit = 0; limit < 20; ++limit) {
      query->SQL().Put(0, "select count(*) from probs where nplav <= " + std::to_string(limit));
      query->Open();
      EXPECT_EQ(query->Fields(0).AsInteger(), std::min(limit, 3));
    }
  }
}

}  // namespace
