/*
 * Exercises the JSON converters over fixture databases. Each converter is built on a session and a
 * stored query and keeps its current array, which Data returns; GetData and RefreshData rerun the
 * query and replace that array. At construction, a database that cannot be reached or a query that
 * fails to open leaves "[]" without raising, while a failing builder raises. During a refresh any
 * failure raises and keeps the previous array, and later calls reconnect once the database can be
 * reached again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DataFixtures.h"
#include "data/StoredQueries.h"
#include "data/TJsonCnv.h"
#include "data/TJsonHim.h"
#include "data/TJsonMnlz.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The three converter units as built when no unit has a row: each is idle with an empty PL_NUM.
const std::string kIdleUnits = R"([{"PL_NUM":"","name":"Простой","code_oper":"1"},)"
                               R"({"PL_NUM":"","name":"Простой","code_oper":"1"},)"
                               R"({"PL_NUM":"","name":"Простой","code_oper":"1"}])";

// The same three units, with unit one running operation 11 under the given heat number.
std::string CnvWithHeat(const std::string& heat) {
  return R"([{"PL_NUM":")" + heat +
         R"(","name":"Продувка","code_oper":"11"},)"
         R"({"PL_NUM":"","name":"Простой","code_oper":"1"},)"
         R"({"PL_NUM":"","name":"Простой","code_oper":"1"}])";
}

// An ASUTP fixture whose unit 1 runs operation 11 for the given heat, with the matching catalogue
// entry for 11.
FixtureDb AsutpWithUnitOne(const std::string& heat) {
  FixtureDb db = FixtureDb::Asutp();
  db.Exec("EPP", CatalogueEntry("11", "Продувка"));
  db.Exec("CNV", CnvRow(1, "11", heat));
  return db;
}

// Closes the query and disconnects, then points the session at a folder that does not exist.
void MakeUnreachable(SessionWithQuery& source) {
  source.query.Close();
  source.session.Disconnect();
  // With the query closed and the session disconnected, the next refresh has to connect again, and
  // the missing folder makes that attempt fail.
  source.session.Server = MissingFolder();
}

TEST(TAggrJson, UnreachableDatabaseAtConstructionGivesEmptyArrayThenFirstReachingRefreshBuilds) {
  FixtureDb db = AsutpWithUnitOne("1001");
  SessionWithQuery source(MissingFolder(), "ASUTP", TovrelSql());

  TJsonCnv converter(source.session, source.query);  // reports nothing
  EXPECT_EQ(Text(converter.Data()), "[]");
  EXPECT_FALSE(source.session.Connected());
  // A refresh while the database is unreachable raises and leaves the empty array in place.
  EXPECT_THROW(converter.GetData(), EDatabaseError);
  EXPECT_EQ(Text(converter.Data()), "[]");

  // Nothing reconnects until a refresh; once the folder exists, GetData connects and builds.
  source.session.Server = db.Folder();
  EXPECT_EQ(Text(converter.GetData()), CnvWithHeat("1001"));
  EXPECT_TRUE(source.session.Connected());
}

TEST(TAggrJson, QueryFailingToOpenAtConstructionGivesEmptyArrayWithoutDefaults) {
  FixtureDb db = FixtureDb::Asutp();
  std::vector<std::string> sql = TovrelSql();
  // Swapping one line of the stored SQL for a FROM on a missing table lets the session connect but
  // makes the open fail.
  sql.at(9) = "           FROM CNV.NO_SUCH_TABLE";
  SessionWithQuery source(db.Folder(), "ASUTP", sql);

  TJsonCnv converter(source.session, source.query);
  EXPECT_EQ(Text(converter.Data()), "[]");
  EXPECT_TRUE(source.session.Connected());
  EXPECT_THROW(converter.GetData(), EDatabaseError);
  EXPECT_EQ(Text(converter.Data()), "[]");
}

TEST(TAggrJson, EmptyResultAtConstructionRunsTheBuilder) {
  FixtureDb db = FixtureDb::Asutp();
  SessionWithQuery source(db.Folder(), "ASUTP", TovrelSql());
  TJsonCnv converter(source.session, source.query);
  // An empty result is not treated like a failed open: the builder still runs and gives the three
  // idle units.
  EXPECT_EQ(Text(converter.Data()), kIdleUnits);
}

TEST(TAggrJson, BuilderFailureAtConstructionFailsTheConstruction) {
  FixtureDb db = FixtureDb::Asutp();
  std::vector<std::string> sql = TovrelSql();
  sql.at(18) = "     code_unit code_unit_2, pl_num pl_num_2, name other_2";  // no name_2
  SessionWithQuery source(db.Folder(), "ASUTP", sql);
  // Unlike a failed open, a builder error escapes the constructor.
  EXPECT_THROW(TJsonCnv(source.session, source.query), EDatabaseError);
}

TEST(TAggrJson, EveryGetDataRunsTheQueryAgainAndEarlierSnapshotsStayIntact) {
  FixtureDb db = FixtureDb::Asutp();
  db.Exec("MNLZ", MnlzRow(1, "250", "1", "7"));
  SessionWithQuery source(db.Folder(), "ASUTP", DynMnlzSql());
  TJsonMnlz converter(source.session, source.query);
  // Construction leaves the query open.
  EXPECT_TRUE(source.query.Active());
  const auto unit1 = [](const std::string& value) {
    return "[{\"num_pl\":\"7\",\"V,м/мин\":\"" + value + "\"}";
  };

  db.Exec("MNLZ", "UPDATE V_DYN_MNLZ SET MSG = '2';");  // after construction's open
  auto first = converter.GetData();
  // Only the start of the first element is compared.
  EXPECT_EQ(Text(first).substr(0, unit1("2").size()), unit1("2")) << Text(first);

  db.Exec("MNLZ", "UPDATE V_DYN_MNLZ SET MSG = '3';");
  auto second = converter.GetData();
  // Each refresh makes a new array instead of rewriting the old one, so a snapshot a caller holds
  // keeps its content.
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(Text(second).substr(0, unit1("3").size()), unit1("3")) << Text(second);
  EXPECT_EQ(Text(first).substr(0, unit1("2").size()), unit1("2"));  // the caller's snapshot
  EXPECT_EQ(converter.Data(), second);
}

// The converter-unit builder reads only the first row, so its query stays open on an unfinished
// result between requests; the database must still accept another process's updates meanwhile.
TEST(TAggrJson, DataChangedWhileTheConverterIsIdleIsSeenByTheNextGetData) {
  FixtureDb db = AsutpWithUnitOne("1001");
  SessionWithQuery source(db.Folder(), "ASUTP", TovrelSql());
  TJsonCnv converter(source.session, source.query);

  // The update comes through another connection while the converter's query still holds its
  // unfinished result.
  db.Exec("CNV", "UPDATE CNV_out_data SET PL_NUM = 1002;");
  EXPECT_EQ(Text(converter.GetData()), CnvWithHeat("1002"));
  db.Exec("CNV", "UPDATE CNV_out_data SET PL_NUM = 1003;");
  EXPECT_EQ(Text(converter.GetData()), CnvWithHeat("1003"));
}

TEST(TAggrJson, RefreshFailureRaisesKeepsTheArrayAndALaterRefreshReconnects) {
  FixtureDb db = AsutpWithUnitOne("1001");
  SessionWithQuery source(db.Folder(), "ASUTP", TovrelSql());
  TJsonCnv converter(source.session, source.query);
  auto built = converter.GetData();

  MakeUnreachable(source);
  try {
    converter.GetData();
    FAIL() << "GetData on an unreachable database returned";
  } catch (const EOraError& error) {
    // The error names the folder the session tried to reach.
    EXPECT_NE(std::string(error.what()).find(MissingFolder()), std::string::npos) << error.what();
  }
  // RefreshData raises too, and neither call replaces the array built before.
  EXPECT_THROW(converter.RefreshData(), EOraError);
  EXPECT_EQ(converter.Data(), built);

  // Restoring the folder is enough: GetData reconnects and sees the new heat number.
  source.session.Server = db.Folder();
  db.Exec("CNV", "UPDATE CNV_out_data SET PL_NUM = 1004;");
  EXPECT_EQ(Text(converter.GetData()), CnvWithHeat("1004"));
}

// Another process replaces a database file by renaming a new one into place (as the demo
// generator does): the session then reports itself not connected (within about a second: it looks
// at its folder at most once a second) and the refresh reconnects.
TEST(TAggrJson, ReplacedDatabaseFileIsReadAfreshByTheNextGetData) {
  FixtureDb db = AsutpWithUnitOne("1001");
  SessionWithQuery source(db.Folder(), "ASUTP", TovrelSql());
  TJsonCnv converter(source.session, source.query);
  EXPECT_EQ(Text(converter.GetData()), CnvWithHeat("1001"));

  FixtureDb replacement = FixtureDb::Asutp();
  replacement.Exec("CNV", CnvRow(1, "11", "2001"));
  std::filesystem::rename(replacement.SchemaFile("CNV"), db.SchemaFile("CNV"));
  // Polls every 10 ms for up to ten seconds until the session notices the replaced file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (source.session.Connected() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(source.session.Connected());
  EXPECT_EQ(Text(converter.GetData()), CnvWithHeat("2001"));
  EXPECT_TRUE(source.session.Connected());
}

TEST(TAggrJson, BuilderFailureDuringRefreshRaisesAndKeepsThePreviousArray) {
  FixtureDb db = FixtureDb::Asutp();
  db.Exec("MNLZ", MnlzRow(1, "250", "1.5", "7"));
  SessionWithQuery source(db.Folder(), "ASUTP", DynMnlzSql());
  TJsonMnlz converter(source.session, source.query);
  auto built = converter.GetData();

  source.query.SQL().Put(3, "               to_number(MSG) VALUE_1,");  // MSG_1 disappears
  // The builder no longer finds its column and raises, and the earlier array stays current.
  EXPECT_THROW(converter.GetData(), EDatabaseError);
  EXPECT_EQ(converter.Data(), built);
}

// A converter that takes no selection refuses one in its turn and refreshes nothing.
TEST(TAggrJson, GetDataWithASelectionThatCannotBeAppliedRefreshesNothing) {
  FixtureDb db = AsutpWithUnitOne("1001");
  SessionWithQuery source(db.Folder(), "ASUTP", TovrelSql());
  TJsonCnv converter(source.session, source.query);
  auto built = converter.GetData();
  EXPECT_EQ(Text(built), CnvWithHeat("1001"));

  db.Exec("CNV", "UPDATE CNV_out_data SET PL_NUM = 1005;");
  // TJsonCnv rejects the selection before running anything, so heat 1005 appears only after the
  // next plain GetData.
  EXPECT_THROW(converter.GetData(HimSelection::Of(0, "0", "all", "0", "10")), EDatabaseError);
  EXPECT_EQ(converter.Data(), built);
  EXPECT_EQ(Text(converter.GetData()), CnvWithHeat("1005"));
}

TEST(TAggrJson, ConvertersOverUnreachableDatabasesAllStartEmpty) {
  SessionWithQuery asutp(MissingFolder(), "ASUTP", DynMnlzSql());
  SessionWithQuery lab(MissingFolder(), "LAB", HimSql());
  TJsonMnlz mnlz(asutp.session, asutp.query);
  TJsonHim him(lab.session, lab.query);
  // Construction raises for neither database, whichever converter it is.
  EXPECT_EQ(Text(mnlz.Data()), "[]");
  EXPECT_EQ(Text(him.Data()), "[]");
  EXPECT_THROW(mnlz.GetData(), EOraError);
  EXPECT_THROW(him.GetData(), EOraError);
}

}  // namespace
