// The three stored SQL texts, run unchanged on fixture databases, give what Oracle gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "QueryTestSupport.h"
#include "data/HimSelection.h"
#include "data/StoredQueries.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"

namespace {

// --- converter units ----------------------------------------------------------------------

class TovrelSql : public testing::Test {
 protected:
  void SetUp() override {
    // The third column is the operation group: operations 11, 12, 13 and 15 are in group 30 and 14
    // is in group 31. Operation 15 has a NULL name. The tests pick operations from these to keep
    // or drop a unit.
    db_.Exec("EPP",
             "INSERT INTO EPP_CAT_OPER VALUES (11, 'Завалка лома', 30), (12, 'Продувка', 30),"
             " (13, 'Слив', 30), (14, 'Ремонт', 31), (15, NULL, 30);");
  }
  // Connects only when called, so the rows a test inserts first are in place. It then runs the
  // stored text unchanged and returns every row read.
  ResultRows Open() {
    session_ = ConnectTo(db_, "ASUTP");
    query_.Session = session_.get();
    query_.SQL().Assign(::TovrelSql());
    query_.Open();
    return ReadAll(query_);
  }
  // Members are destroyed in reverse order, so query_ goes before the session it points at, and
  // the session goes before the fixture database.
  FixtureDb db_ = FixtureDb::Asutp();
  std::unique_ptr<TOraSession> session_;
  TOraQuery query_;
};

TEST_F(TovrelSql, OneRowWithEveryUnitAndIdMsgOnce) {
  // The columns are unit, operation, message id and PL_NUM. Units 1, 2 and 3 each have a row for
  // message 272.
  db_.Exec("CNV",
           "INSERT INTO CNV_out_data VALUES (1, 11, 272, 100101), (2, 12, 272, 200202),"
           " (3, 13, 272, 300303), (1, 12, 271, 999);");
  ResultRows rows = Open();
  // ID_MSG appears once; operation, unit, PL_NUM and name repeat for each of the three units.
  EXPECT_EQ(FieldNames(query_),
            (std::vector<std::string>{"ID_MSG", "CODE_OPER_1", "CODE_UNIT_1", "PL_NUM_1", "NAME_1",
                                      "CODE_OPER_2", "CODE_UNIT_2", "PL_NUM_2", "NAME_2",
                                      "CODE_OPER_3", "CODE_UNIT_3", "PL_NUM_3", "NAME_3"}));
  // Trace: unit 1 has operation 11, so its name is "Завалка лома"; unit 2 has 12, "Продувка"; unit
  // 3 has 13, "Слив". All three are in group 30, so all are kept in one row for message 272.
  EXPECT_EQ(rows, ResultRows({{"272", "11", "1", "100101", "Завалка лома", "12", "2", "200202",
                               "Продувка", "13", "3", "300303", "Слив"}}));
  // Declared types reach through the named sub-queries.
  EXPECT_EQ(query_.FieldByName("PL_NUM_1").DataType(), TFieldType::ftInteger);
  EXPECT_EQ(query_.FieldByName("NAME_3").DataType(), TFieldType::ftString);
}

TEST_F(TovrelSql, MissingUnitTwoGivesEmptyFields) {
  // Unit 2's operation is 14, in group 31. Unit 3's operation 15 is in group 30 but has no name.
  db_.Exec("CNV",
           "INSERT INTO CNV_out_data VALUES (1, 11, 272, 1), (2, 14, 272, 2), (3, 15, 272, 3);");
  ResultRows rows = Open();  // unit 2's operation belongs to group 31: dropped
  ASSERT_EQ(rows.size(), 1u);
  query_.First();
  // Lower-case names still find the upper-case fields. A dropped unit reads as empty text.
  EXPECT_EQ(query_.FieldByName("pl_num_2").AsString(), "");
  EXPECT_EQ(query_.FieldByName("name_2").AsString(), "");
  EXPECT_EQ(query_.FieldByName("code_oper_2").AsString(), "");
  // Unit 3 is kept because operation 15 is in group 30. Its name, NULL in the category table,
  // stays a real null.
  EXPECT_EQ(query_.FieldByName("PL_NUM_3").AsString(), "3");
  EXPECT_TRUE(query_.FieldByName("NAME_3").IsNull());
}

TEST_F(TovrelSql, MissingUnitOneGivesNoRows) {
  // Unit 1's operation 14 is in group 31, while units 2 and 3 are valid. Unit 1 is therefore
  // required, unlike unit 2 in the test above.
  db_.Exec("CNV",
           "INSERT INTO CNV_out_data VALUES (1, 14, 272, 1), (2, 12, 272, 2), (3, 13, 272, 3);");
  EXPECT_TRUE(Open().empty());
  // On an empty result the cursor sits at Eof, and fields still resolve by name and read as empty
  // text.
  EXPECT_TRUE(query_.Eof());
  EXPECT_EQ(query_.FieldByName("PL_NUM_2").AsString(), "");
}

TEST_F(TovrelSql, SeveralRowsOfAUnitGiveEveryCombination) {
  // Trace: unit 1 has one row, unit 2 has two (operations 12 and 13) and unit 3 has two (13 and
  // 11). All are in group 30 for message 272, so 1 × 2 × 2 = 4 rows.
  db_.Exec("CNV",
           "INSERT INTO CNV_out_data VALUES (1, 11, 272, 1), (2, 12, 272, 2), (2, 13, 272, 22),"
           " (3, 13, 272, 3), (3, 11, 272, 33);");
  EXPECT_EQ(Open().size(), 4u);
}

// --- casting units ------------------------------------------------------------------------

class DynMnlzSql : public testing::Test {
 protected:
  void TearDown() override { OverrideDecimalSeparator('\0'); }
  ResultRows Open() {
    session_ = ConnectTo(db_, "ASUTP");
    query_.Session = session_.get();
    query_.SQL().Assign(::DynMnlzSql());
    query_.Open();
    return ReadAll(query_);
  }
  // ID_MSG, then MSG and PL_NUM of each unit.
  ResultRows Selected(const ResultRows&) {
    ResultRows rows;
    // Rewinds with First, so every row is read whatever position the earlier ReadAll left the
    // cursor in.
    for (query_.First(); !query_.Eof(); query_.Next()) {
      std::vector<std::string> row{query_.FieldByName("ID_MSG").AsString()};
      // Each result row has nine texts: ID_MSG, then MSG and PL_NUM for units 1 to 4.
      for (int unit = 1; unit <= 4; ++unit) {
        row.push_back(query_.FieldByName("MSG_" + std::to_string(unit)).AsString());
        row.push_back(query_.FieldByName("PL_NUM_" + std::to_string(unit)).AsString());
      }
      rows.push_back(row);
    }
    return rows;
  }
  FixtureDb db_ = FixtureDb::Asutp();
  std::unique_ptr<TOraSession> session_;
  TOraQuery query_;
};

TEST_F(DynMnlzSql, FullJoinsOfFourUnitsWithMissingUnits) {
  // Set before Open, so float messages are expected as text with a comma, such as "1,5".
  OverrideDecimalSeparator(',');
  db_.Exec(
      "MNLZ",
      "INSERT INTO V_DYN_MNLZ VALUES (1, 251, '0.95', 11, 2461387.5), (2, 251, '07', 22, NULL),"
      " (4, 251, '2.50', 44, NULL), (1, 250, '1.5', 11, NULL), (3, 252, '-3', 33, NULL),"
      " (4, NULL, '8', 44, NULL), (2, 250, '', 22, NULL);");
  ResultRows rows = Selected(Open());
  // The engine lists the shared column where the first unit has it (Oracle lists it first);
  // the readers find fields by name, so only the names matter.
  EXPECT_EQ(FieldNames(query_),
            (std::vector<std::string>{"CODE_UNIT_1", "ID_MSG", "MSG_1", "PL_NUM_1", "TM_CRT_1",
                                      "CODE_UNIT_2", "MSG_2", "PL_NUM_2", "TM_CRT_2", "CODE_UNIT_3",
                                      "MSG_3", "PL_NUM_3", "TM_CRT_3", "CODE_UNIT_4", "MSG_4",
                                      "PL_NUM_4", "TM_CRT_4"}));
  // Trace: message 250 has unit 1 with "1.5" and unit 2 with an empty MSG, whose PL_NUM 22 still
  // shows. Message 251 has units 1, 2 and 4: "07" reads as 7 and "2.50" as 2,5, and unit 3 is
  // empty. Message 252 has only unit 3. The NULL-id row joins nothing and stands alone.
  EXPECT_EQ(rows, ResultRows({{"250", "1,5", "11", "", "22", "", "", "", ""},
                              {"251", "0,95", "11", "7", "22", "", "", "2,5", "44"},
                              {"252", "", "", "", "", "-3", "33", "", ""},
                              {"", "", "", "", "", "", "", "8", "44"}}));  // NULL id last
  // The declared types hold even though MSG was inserted as text.
  EXPECT_EQ(query_.FieldByName("MSG_1").DataType(), TFieldType::ftFloat);
  EXPECT_EQ(query_.FieldByName("TM_CRT_1").DataType(), TFieldType::ftDate);
  EXPECT_EQ(query_.FieldByName("PL_NUM_4").DataType(), TFieldType::ftInteger);
}

TEST_F(DynMnlzSql, MessageIdIsReadAsIntegerAndNullAsZero) {
  // The two rows have different ids, so they do not join and give two result rows. The NULL id
  // comes second and reads as 0 through AsInteger.
  db_.Exec("MNLZ",
           "INSERT INTO V_DYN_MNLZ VALUES (3, 258, '12', 5, NULL), (1, NULL, '1', 5, NULL);");
  Open();
  query_.First();
  EXPECT_EQ(query_.FieldByName("id_msg").AsInteger(), 258);
  query_.Next();
  EXPECT_EQ(query_.FieldByName("id_msg").AsInteger(), 0);
  query_.Next();
  EXPECT_TRUE(query_.Eof());
}

TEST_F(DynMnlzSql, RejectedMessageTextFailsTheStatement) {
  // One row has a valid message, but the "abc" text of the other fails the whole Open. The error
  // text names the value.
  db_.Exec("MNLZ",
           "INSERT INTO V_DYN_MNLZ VALUES (1, 250, '1.5', 1, NULL), (2, 251, 'abc', 2, NULL);");
  try {
    Open();
    FAIL() << "no error";
  } catch (const EOraError& error) {
    EXPECT_STREQ(error.what(), "ORA-01722: invalid number: 'abc'");
  }
}

// --- chemistry ----------------------------------------------------------------------------

class HimSql : public testing::Test {
 protected:
  void SetUp() override {
    // Connects before the tests insert rows, unlike the other fixtures. The three integer
    // parameters are declared so the stored text can be opened before any values are applied.
    session_ = ConnectTo(db_, "LAB");
    query_.Session = session_.get();
    query_.SQL().Assign(::HimSql());
    for (const char* name : {"days", "rowStart", "rowEnd"})
      query_.DeclareParam(name, TFieldType::ftInteger);
  }
  void Insert(const std::string& type, std::optional<double> date, int heat, int sample) {
    // The type goes between quotes as given, so a type holding a quote must arrive already
    // doubled, as "IT''S" does. Without a date, DATA is NULL. C is always 0.05.
    db_.Exec("LAB", "INSERT INTO probs (TIPPROBY, DATA, NPLAV, NPROB, C) VALUES ('" + type + "', " +
                        (date ? Literal(*date) : std::string("NULL")) + ", " +
                        std::to_string(heat) + ", " + std::to_string(sample) + ", 0.05);");
  }
  // Day mode (when days is given) or heat mode, as the chemistry request writes the lines.
  ResultRows Select(const std::string& rowStart, const std::string& rowEnd,
                    std::optional<std::string> days, int heat = 0,
                    const std::string& type = "all") {
    // Closes first so the query can be opened again with new values. Giving days selects day mode,
    // and the heat is then not set.
    query_.Close();
    HimSelection selection;
    if (days) {
      selection.days = *days;
    } else {
      selection.heat = heat;
    }
    selection.type = type;
    selection.rowStart = rowStart;
    selection.rowEnd = rowEnd;
    ApplyHimSelection(query_, selection);
    query_.Open();
    return ReadAll(query_);
  }
  // The sample numbers (NPROB) of a result, in row order.
  std::vector<std::string> Samples(const ResultRows& rows) {
    std::vector<std::string> samples;
    // Column 4 is NPROB, the fifth field of the list checked below.
    for (const auto& row : rows) samples.push_back(row.at(4));
    return samples;
  }
  // Julian day numbers put midnight at .5, so this gives the last midnight. For example, 2460000.7
  // becomes floor(2460001.2) - 0.5 = 2460000.5.
  static double Today() { return std::floor(JulianNow() + 0.5) - 0.5; }

  FixtureDb db_ = FixtureDb::Lab();
  std::unique_ptr<TOraSession> session_;
  TOraQuery query_;
};

TEST_F(HimSql, StoredTextWithoutValuesGivesNoRowsAndTheCaptionedColumns) {
  // Even a sample dated today stays out while no values are applied. The field list still has all
  // 37 columns.
  Insert("Металл", Today() + 0.25, 100001, 1);
  query_.Open();
  EXPECT_TRUE(ReadAll(query_).empty());
  std::vector<std::string> expected{
      "TIPPROBY", "DT",    "TM",  "NPLAV", "NPROB", "C",     "MN",  "SI",   "S",  "P",
      "CR",       "NI",    "CU",  "TI",    "AL",    "ALSOL", "AS_", "N",    "W",  "MO",
      "V",        "CA",    "NB",  "B",     "CO",    "MGO",   "CAO", "SIO2", "FE", "FEOK",
      "P2O5",     "AL2O3", "MNO", "OCH1",  "SN",    "PB",    "ZN"};
  EXPECT_EQ(FieldNames(query_), expected);
}

TEST_F(HimSql, DayWindowHasStrictBoundsAtMidnight) {
  const double today = Today();
  Insert("Металл", today, 1, 1);                    // midnight that begins today: neither day
  Insert("Металл", today + 1.0 / 86400, 1, 2);      // one second after
  Insert("Металл", today + 1 - 1.0 / 86400, 1, 3);  // one second before the next midnight
  Insert("Металл", today + 1, 1, 4);                // next midnight: not today
  Insert("Металл", today - 0.5, 1, 5);              // yesterday noon
  Insert("Металл", today - 1, 1, 6);                // midnight that begins yesterday
  // Today's window excludes both its own midnight (sample 1) and the next one (sample 4). Rows
  // come newest first, so 3 precedes 2. Yesterday's window likewise keeps only noon sample 5 and
  // drops sample 6 at its start.
  EXPECT_EQ(Samples(Select("1", "10", "0")), (std::vector<std::string>{"3", "2"}));
  EXPECT_EQ(Samples(Select("1", "10", "1")), (std::vector<std::string>{"5"}));
}

TEST_F(HimSql, RowNumbersFromTheNewestWithUndatedFirst) {
  const double today = Today();
  // Heat 100001 has samples dated three days, one day and two days back, plus one undated sample.
  // The other heat's sample never appears.
  Insert("Шлак", today - 3, 100001, 1);
  Insert("Шлак", today - 1, 100001, 2);
  Insert("Шлак", std::nullopt, 100001, 3);
  Insert("Шлак", today - 2, 100001, 4);
  Insert("Шлак", today - 2, 100002, 5);  // another heat
  // Row 1 is the undated sample 3. Rows 2 and 3 are the two newest dated samples, 2 and 4,
  // compared sorted so only the set is checked.
  EXPECT_EQ(Samples(Select("1", "1", std::nullopt, 100001)), (std::vector<std::string>{"3"}));
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(Samples(Select("2", "3", std::nullopt, 100001))),
            (std::vector<std::string>{"2", "4"}));
  // Row start 0 acts like 1. A start past the end gives nothing, and an end past the count gives
  // all four.
  EXPECT_EQ(Select("0", "1", std::nullopt, 100001), Select("1", "1", std::nullopt, 100001));
  EXPECT_TRUE(Select("3", "2", std::nullopt, 100001).empty());
  EXPECT_EQ(Select("1", "1000", std::nullopt, 100001).size(), 4u);
}

TEST_F(HimSql, DateAndTimeTextsAtMidnightAndBeforeIt) {
  Insert("Металл", JulianDay(2025, 1, 31), 100001, 1);
  // 1e-9 of a day is well under a second before the minute. The expected "23:59" shows the time
  // text is not simply cut down to the minute.
  Insert("Металл", JulianDay(2025, 1, 31, 23, 59) - 1e-9, 100001, 2);
  Insert("Металл", std::nullopt, 100001, 3);
  ResultRows rows = Select("1", "10", std::nullopt, 100001);
  std::map<std::string, std::pair<std::string, std::string>> texts;
  // Columns 1 and 2 are the DT and TM texts, keyed by sample number.
  for (const auto& row : rows) texts[row.at(4)] = {row.at(1), row.at(2)};
  EXPECT_EQ(texts["1"], std::make_pair(std::string("31.01.2025"), std::string("00:00")));
  EXPECT_EQ(texts["2"], std::make_pair(std::string("31.01.2025"), std::string("23:59")));
  EXPECT_EQ(texts["3"], std::make_pair(std::string(), std::string()));
}

TEST_F(HimSql, TypeFilterLowerCasesCyrillicAndEmptyMatchesNothing) {
  Insert("МЕТАЛЛ", std::nullopt, 100001, 1);
  Insert("Металл", std::nullopt, 100001, 2);
  Insert("Шлак", std::nullopt, 100001, 3);
  Insert("IT''S", std::nullopt, 100001, 4);
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  // Upper- and mixed-case Cyrillic both match the lower-case filter. "it's" matches the stored
  // IT'S. An empty filter matches nothing, while "all" matches every sample.
  EXPECT_EQ(sorted(Samples(Select("0", "10", std::nullopt, 100001, "металл"))),
            (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Samples(Select("0", "10", std::nullopt, 100001, "it's")),
            (std::vector<std::string>{"4"}));
  EXPECT_TRUE(Select("0", "10", std::nullopt, 100001, "").empty());
  EXPECT_EQ(Select("0", "10", std::nullopt, 100001, "all").size(), 4u);
}

struct HimBinding {
  const char* name;
  const char* rowStart;
  const char* rowEnd;
  const char* days;
  // failingText is also the value the ORA-01722 message must name. rows applies only when no
  // failure is expected.
  const char* failingText;  // nullptr: no failure
  std::size_t rows;
};

// Shares HimSql's SetUp, Insert and Select, and takes one HimBinding per case.
class HimBoundText : public HimSql, public testing::WithParamInterface<HimBinding> {};

TEST_P(HimBoundText, NumericTextWorksOtherTextFails) {
  // Two samples one and two seconds past today's midnight. Row end 1 keeps one of them. Empty text
  // gives no rows rather than an error.
  Insert("Металл", Today() + 1.0 / 86400, 1, 1);
  Insert("Металл", Today() + 2.0 / 86400, 1, 2);
  const auto& c = GetParam();
  if (!c.failingText) {
    EXPECT_EQ(Select(c.rowStart, c.rowEnd, c.days).size(), c.rows);
    return;
  }
  try {
    Select(c.rowStart, c.rowEnd, c.days);
    FAIL() << "no error";
  } catch (const EOraError& error) {
    EXPECT_EQ(std::string(error.what()),
              std::string("ORA-01722: invalid number: '") + c.failingText + "'");
  }
}

// Each case's name field becomes its test name.
INSTANTIATE_TEST_SUITE_P(Cases, HimBoundText,
                         testing::Values(HimBinding{"Defaults", "0", "10", "0", nullptr, 2},
                                         HimBinding{"RowEndOne", "0", "1", "0", nullptr, 1},
                                         HimBinding{"EmptyRowStart", "", "10", "0", nullptr, 0},
                                         HimBinding{"EmptyDays", "0", "10", "", nullptr, 0},
                                         HimBinding{"YesterdayIsEmpty", "0", "10", "1", nullptr, 0},
                                         HimBinding{"RowStartLetters", "abc", "10", "0", "abc", 0},
                                         HimBinding{"RowEndLetters", "0", "x1", "0", "x1", 0},
                                         HimBinding{"DaysLetters", "0", "10", "abc", "abc", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
