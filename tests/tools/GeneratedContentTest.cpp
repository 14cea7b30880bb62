// Content of the demo databases, generated once for a fixed moment: files, counts, ranges.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "GeneratedDemo.h"
#include "OperationCatalogue.h"

namespace fs = std::filesystem;

namespace {

// The fixture adds nothing. Every test reads the one set of files that GeneratedDemo makes for the
// whole suite, so no test may change them.
class GeneratedContent : public GeneratedDemo {};

// Digits, optionally a '.' and more digits: the text to_number reads whatever the locale.
bool IsDecimalText(const std::string& text) {
  // Only the first '.' splits. A second one lands in the fraction and fails the digit test, so
  // "1.2.3" is rejected, as are "", ".5", "5." and "-1".
  const auto point = text.find('.');
  const auto allDigits = [](const std::string& part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  return point == std::string::npos
             ? allDigits(text)
             : allDigits(text.substr(0, point)) && allDigits(text.substr(point + 1));
}

// The files of a folder, without the write-ahead logs and shared-memory files that readers of
// a WAL database leave beside it.
std::set<std::string> FileNames(const fs::path& folder) {
  std::set<std::string> names;
  // Only direct entries are listed, folders included, so asutp and lab show up as names beside the
  // files.
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".sqlite-wal") && !name.ends_with(".sqlite-shm")) names.insert(name);
  }
  return names;
}

TEST_F(GeneratedContent, FilesAreInWalModeWithTheStateFileBesideTheFolders) {
  // The WAL journal mode is stored in the file itself, so a fresh read-only connection reports the
  // mode the generator set.
  for (const auto& file : {Asutp("ASUTP"), Asutp("EPP"), Asutp("CNV"), Asutp("MNLZ"), Lab()}) {
    EXPECT_EQ(QueryValue(file, "PRAGMA journal_mode"), "wal") << file;
  }
  // The output root must hold exactly these three names and nothing else.
  EXPECT_EQ(FileNames(Root()), (std::set<std::string>{".dyndemo", "asutp", "lab"}));
}

TEST_F(GeneratedContent, FoldersHoldExactlyTheSchemaFiles) {
  EXPECT_EQ(FileNames(Root() / "asutp"),
            (std::set<std::string>{"ASUTP.sqlite", "CNV.sqlite", "EPP.sqlite", "MNLZ.sqlite"}));
  EXPECT_EQ(FileNames(Root() / "lab"), (std::set<std::string>{"LAB.sqlite"}));
}

TEST_F(GeneratedContent, RowCounts) {
  struct Count {
    fs::path file;
    const char* sql;
    long long expected;
  };
  // Each entry pairs a file, a counting statement and its expected number. The ASUTP file holds no
  // schema objects at all, and the catalogue holds exactly as many rows as OperationCatalogue
  // lists.
  const Count counts[] = {
      {Asutp("ASUTP"), "SELECT count(*) FROM sqlite_master", 0},
      {Asutp("EPP"), "SELECT count(*) FROM EPP_CAT_OPER",
       static_cast<long long>(OperationCatalogue().size())},
      {Asutp("CNV"), "SELECT count(*) FROM CNV_out_data", 15},
      {Asutp("MNLZ"), "SELECT count(*) FROM V_DYN_MNLZ", 36},
      {Lab(), "SELECT count(*) FROM probs", Summary().samples},
      {Lab(), "SELECT count(DISTINCT NPLAV) FROM probs", Summary().heats},
      {Lab(), "SELECT count(*) FROM sqlite_master WHERE type = 'index'", 2},
  };
  // The count comes back as a double and is compared after conversion; counts this small are
  // exact.
  for (const auto& count : counts) {
    EXPECT_EQ(QueryNumber(count.file, count.sql), count.expected)
        << count.file << ": " << count.sql;
  }
  // About 25 heats a day on each of three converters, 4 to 9 samples each, over 4.6 days.
  EXPECT_GT(Summary().heats, 4.6 * 3 * 22);
  // Worked bounds: 4.6 * 3 * 22 = 303.6 and 4.6 * 3 * 28 + 3 = 389.4, so a run may make from 304
  // to 389 heats.
  EXPECT_LT(Summary().heats, 4.6 * 3 * 28 + 3);
  // The average number of samples per heat lies from 4 to 9. For example, 350 heats need from 1400
  // to 3150 samples.
  EXPECT_GE(Summary().samples, 4 * Summary().heats);
  EXPECT_LE(Summary().samples, 9 * Summary().heats);
}

TEST_F(GeneratedContent, CatalogueHasConverterOperationsAndOtherGroups) {
  EXPECT_GE(
      QueryNumber(Asutp("EPP"), "SELECT count(*) FROM EPP_CAT_OPER WHERE CODE_GROUPUNIT = 30"), 6);
  EXPECT_GE(QueryNumber(Asutp("EPP"), "SELECT count(DISTINCT CODE_GROUPUNIT) FROM EPP_CAT_OPER"),
            4);
  // The names are matched as exact text, so a change of spelling in the catalogue breaks this
  // count of four.
  EXPECT_EQ(QueryNumber(Asutp("EPP"),
                        "SELECT count(*) FROM EPP_CAT_OPER WHERE CODE_GROUPUNIT = 30 AND "
                        "NAME IN ('Продувка', 'Слив стали', 'Заливка чугуна', 'Завалка лома')"),
            4);
  // The difference is zero only when no CODE_OPER repeats; one duplicate gives 1.
  EXPECT_EQ(
      QueryNumber(Asutp("EPP"), "SELECT count(*) - count(DISTINCT CODE_OPER) FROM EPP_CAT_OPER"),
      0);
}

TEST_F(GeneratedContent, EachConverterUnitHasOneCurrentGroup30Operation) {
  std::set<std::string> converterCodes;
  for (const auto& row :
       QueryRows(Asutp("EPP"), "SELECT CODE_OPER FROM EPP_CAT_OPER WHERE CODE_GROUPUNIT = 30"))
    converterCodes.insert(row[0]);
  // Only ID_MSG 272 rows count as a unit's current operation. There must be exactly three, and
  // ordering by CODE_UNIT puts unit N at index N - 1.
  const auto current = QueryRows(Asutp("CNV"),
                                 "SELECT CODE_UNIT, CODE_OPER, PL_NUM FROM CNV_out_data WHERE "
                                 "ID_MSG = 272 ORDER BY CODE_UNIT");
  ASSERT_EQ(current.size(), 3u);
  for (int unit = 1; unit <= 3; ++unit) {
    const auto& row = current[unit - 1];
    EXPECT_EQ(row[0], std::to_string(unit));
    // The operation shown must be one of the group-30 codes read from the catalogue, compared as
    // text.
    EXPECT_TRUE(converterCodes.count(row[1])) << "unit " << unit << " operation " << row[1];
    // Heat numbers are six digits from 100000 to 399999, the same range the laboratory's NPLAV
    // must keep.
    EXPECT_GE(std::stoll(row[2]), 100000);
    EXPECT_LE(std::stoll(row[2]), 399999);
  }
  // CNV must also hold other messages, beyond the three current rows; RowCounts expects 15 rows in
  // all.
  EXPECT_GT(QueryNumber(Asutp("CNV"), "SELECT count(*) FROM CNV_out_data WHERE ID_MSG <> 272"), 0);
}

TEST_F(GeneratedContent, EachCastingUnitHasAllNineMessagesAsNumberText) {
  // The ordered sub-select is relied on to make group_concat list each unit's ids in ascending
  // order, which the string comparison below needs.
  const auto units =
      QueryRows(Asutp("MNLZ"),
                "SELECT CODE_UNIT, group_concat(ID_MSG, ',') FROM "
                "(SELECT * FROM V_DYN_MNLZ ORDER BY CODE_UNIT, ID_MSG) GROUP BY CODE_UNIT");
  ASSERT_EQ(units.size(), 4u);
  for (int unit = 1; unit <= 4; ++unit) {
    // Each of units 1 to 4 has ids 250 to 258 exactly once, so 4 * 9 = 36, as RowCounts expects.
    EXPECT_EQ(units[unit - 1], (Row{std::to_string(unit), "250,251,252,253,254,255,256,257,258"}));
  }
  for (const auto& row :
       QueryRows(Asutp("MNLZ"), "SELECT ID_MSG, MSG, PL_NUM, TM_CRT FROM V_DYN_MNLZ")) {
    // MSG must be digits with at most one point: no sign, exponent or locale comma.
    EXPECT_TRUE(IsDecimalText(row[1])) << row[0] << ": '" << row[1] << "'";
    EXPECT_GE(std::stoll(row[2]), 100000);
    EXPECT_LE(std::stoll(row[2]), 399999);
    // A caster between series shows the last heat it cast, as at the end of its casting.
    EXPECT_LE(std::stod(row[3]), Now());
    // TM_CRT is a Julian day and must fall within the one day before the fixed moment.
    EXPECT_GT(std::stod(row[3]), Now() - 1.0);
  }
}

TEST_F(GeneratedContent, CastingValuesInRealisticRanges) {
  struct Range {
    int id;
    double low;
    double high;
  };
  // MSG is cast to REAL. Text that does not start with a number reads as 0 and fails every lower
  // bound here.
  const Range ranges[] = {{250, 0.6, 1.2}, {254, 1520, 1560}, {258, 1, 12}};
  for (const auto& range : ranges) {
    const std::string where = " FROM V_DYN_MNLZ WHERE ID_MSG = " + std::to_string(range.id);
    EXPECT_GE(QueryNumber(Asutp("MNLZ"), "SELECT min(CAST(MSG AS REAL))" + where), range.low)
        << range.id;
    EXPECT_LE(QueryNumber(Asutp("MNLZ"), "SELECT max(CAST(MSG AS REAL))" + where), range.high)
        << range.id;
  }
  // Id 258 must be written as a whole number; a single "3.0" makes the count 1.
  EXPECT_EQ(QueryNumber(Asutp("MNLZ"),
                        "SELECT count(*) FROM V_DYN_MNLZ WHERE ID_MSG = 258 AND MSG LIKE '%.%'"),
            0);
}

TEST_F(GeneratedContent, SamplesSpanTheDaysUpToNowAsRealDates) {
  const double firstMidnight = JulianDay(2026, 3, 6);
  // The oldest sample lies after the first midnight of the window, so nothing predates it.
  EXPECT_GT(QueryNumber(Lab(), "SELECT min(DATA) FROM probs"), firstMidnight);
  // Samples up to the moment of generation, the newest a few minutes old.
  EXPECT_LE(QueryNumber(Lab(), "SELECT max(DATA) FROM probs"), Now());
  // 0.5 / 24 is half an hour in days, so the newest sample is at most thirty minutes old.
  EXPECT_GT(QueryNumber(Lab(), "SELECT max(DATA) FROM probs"), Now() - 0.5 / 24);
  // typeof checks the storage class, so a date stored as text or as an integer would be counted
  // here.
  EXPECT_EQ(QueryNumber(Lab(), "SELECT count(*) FROM probs WHERE typeof(DATA) <> 'real'"), 0);
  // Every day of the window, and every hour of a full day, has several samples.
  EXPECT_EQ(QueryNumber(Lab(), "SELECT count(DISTINCT date(DATA)) FROM probs"), kDays);
  // The hours of one whole day inside the window are grouped from the Julian days. Twenty-four
  // groups means no hour is empty, and each must hold at least three samples.
  const auto perHour = QueryRows(Lab(),
                                 "SELECT strftime('%H', DATA), count(*) FROM probs WHERE "
                                 "date(DATA) = '2026-03-08' GROUP BY 1");
  ASSERT_EQ(perHour.size(), 24u);
  for (const auto& hour : perHour) EXPECT_GE(std::stoi(hour[1]), 3) << "hour " << hour[0];
}

TEST_F(GeneratedContent, DateColumnRejectsText) {
  // The shared file is copied so that the inserts below never touch what the other tests read.
  ScratchFolder copyFolder;
  const fs::path copy = copyFolder.Path() / "LAB.sqlite";
  fs::copy_file(Lab(), copy);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
  // Only DATA is given. The text date must fail a constraint, while a real Julian day passes,
  // which also shows that no other column blocks a bare insert.
  const int rc = sqlite3_exec(db, "INSERT INTO probs (DATA) VALUES ('2026-03-10 10:00')", nullptr,
                              nullptr, nullptr);
  const int accepted =
      sqlite3_exec(db, "INSERT INTO probs (DATA) VALUES (2461000.25)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(rc, SQLITE_CONSTRAINT);
  EXPECT_EQ(accepted, SQLITE_OK);
}

TEST_F(GeneratedContent, MetalAndSlagTypesCarryTheirOwnChemistry) {
  const auto types = QueryRows(
      Lab(),
      "SELECT TIPPROBY, count(C), count(CAO), count(OCH1), count(*) FROM probs GROUP BY TIPPROBY");
  int metal = 0, slag = 0;
  for (const auto& type : types) {
    EXPECT_GT(type[0].size(), 0u);
    // In UTF-8 every non-ASCII character starts with a byte of 0x80 or more, so the name must not
    // begin with an ASCII character.
    EXPECT_TRUE(static_cast<unsigned char>(type[0][0]) >= 0x80) << "Cyrillic name: " << type[0];
    // A type is metal if any of its rows has C, and slag if any has CAO; exactly one of the two
    // must hold, never both and never neither.
    const bool isMetal = type[1] != "0";
    const bool isSlag = type[2] != "0";
    EXPECT_NE(isMetal, isSlag) << type[0];
    if (isSlag) {
      EXPECT_EQ(type[2], type[3]) << "basicity with every slag analysis: " << type[0];
    }
    metal += isMetal;
    slag += isSlag;
  }
  // The ranges below name three metal types and two slag types.
  EXPECT_GE(metal, 2);
  EXPECT_GE(slag, 2);
}

TEST_F(GeneratedContent, ChemistryInRealisticRanges) {
  struct Range {
    const char* type;
    const char* column;
    double low;
    double high;
  };
  const Range ranges[] = {
      {"Сталь", "C", 0.02, 0.8},   {"Сталь", "MN", 0.05, 0.3},  {"Сталь", "S", 0.0, 0.05},
      {"Сталь", "P", 0.0, 0.05},   {"Ковш", "C", 0.02, 0.8},    {"Чугун", "C", 3.5, 5.0},
      {"Ковш", "MN", 0.18, 1.8},   {"Шлак", "CAO", 30.0, 60.0}, {"Шлак", "OCH1", 1.5, 3.5},
      {"Шлак", "FEOK", 5.0, 35.0}, {"Шлак", "SIO2", 8.0, 40.0}, {"Шлак ковша", "OCH1", 1.5, 3.5},
  };
  for (const auto& range : ranges) {
    // The type is matched as exact text, so these names must equal what the generator writes.
    const std::string from = std::string(" FROM probs WHERE TIPPROBY = '") + range.type + "'";
    const std::string column = range.column;
    // The column must have values for the type; otherwise the bounds below would check nothing.
    EXPECT_GT(QueryNumber(Lab(), "SELECT count(" + column + ")" + from), 0)
        << range.type << " " << column;
    EXPECT_GE(QueryNumber(Lab(), "SELECT min(" + column + ")" + from), range.low)
        << range.type << " " << column;
    EXPECT_LE(QueryNumber(Lab(), "SELECT max(" + column + ")" + from), range.high)
        << range.type << " " << column;
  }
  // A comparison with NULL is never true, so rows lacking ALSOL or AL are not counted.
  EXPECT_EQ(QueryNumber(Lab(), "SELECT count(*) FROM probs WHERE ALSOL > AL"), 0);
}

TEST_F(GeneratedContent, OnlyTheNewestSamplesWaitForTheirAnalysis) {
  const std::string noAnalysis =
      "SELECT count(*) FROM probs WHERE C IS NULL AND CAO IS NULL AND FE IS NULL";
  // 10.0 / 1440 is ten minutes in days. A sample older than that with no C, CAO or FE result
  // counts as waiting too long.
  EXPECT_EQ(QueryNumber(Lab(), noAnalysis + " AND DATA < " + std::to_string(Now() - 10.0 / 1440)),
            0);
  // At most five samples may be waiting in all.
  EXPECT_LT(QueryNumber(Lab(), noAnalysis), 6);
}

TEST_F(GeneratedContent, HeatsShareNumbersAndCountSamplesFromOne) {
  const auto heats =
      QueryRows(Lab(), "SELECT NPLAV, min(NPROB), max(NPROB), count(*) FROM probs GROUP BY NPLAV");
  // More than fifty heats are needed so that the loop checks something.
  ASSERT_GT(heats.size(), 50u);
  for (const auto& heat : heats) {
    const long long number = std::stoll(heat[0]);
    EXPECT_GE(number, 100000);
    EXPECT_LE(number, 399999);
    // With min(NPROB) = 1 checked below, the largest number must equal the count: a heat of five
    // samples tops out at 5.
    EXPECT_EQ(heat[2], heat[3]) << "heat " << number;
  }
  EXPECT_EQ(
      QueryNumber(
          Lab(),
          "SELECT count(*) FROM (SELECT min(NPROB) m FROM probs GROUP BY NPLAV) WHERE m <> 1"),
      0);
  // More than fifty heats have three samples or more.
  EXPECT_GT(
      QueryNumber(
          Lab(), "SELECT count(*) FROM (SELECT count(*) n FROM probs GROUP BY NPLAV) WHERE n >= 3"),
      50);
}

}  // namespace
