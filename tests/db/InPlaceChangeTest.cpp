// Schema files changed in place (the same file, as `cp backup LAB.sqlite` writes it): a statement
// that finds a table or column missing runs once more on a fresh connection, so the session
// follows the file back when it is restored, with no new session.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "QueryTestSupport.h"
#include "platform/rtl/Exceptions.h"

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Writes bytes into the file itself (same inode), as cp does over an existing file.
void WriteInPlace(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

ino_t Inode(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

struct RestoreCase {
  const char* name;
  bool processControl;  // the process-control folder (else the laboratory one)
  const char* account;
  const char* schema;  // the file emptied and restored
  const char* fill;
  const char* sql;
  const char* expected;
};

class SchemaFileRestoredInPlace : public testing::TestWithParam<RestoreCase> {};

TEST_P(SchemaFileRestoredInPlace, FailsWhileEmptyAndIsFollowedBackWithoutANewSession) {
  const RestoreCase& c = GetParam();
  FixtureDb db = c.processControl ? FixtureDb::Asutp() : FixtureDb::Lab();
  db.Exec(c.schema, c.fill);
  auto session = ConnectTo(db, c.account);
  Refresher refresher(*session, c.sql);
  ASSERT_EQ(refresher.Refresh(), ResultRows({{c.expected}}));

  const std::string file = db.SchemaFile(c.schema);
  const std::string original = ReadBytes(file);
  const ino_t inode = Inode(file);
  WriteInPlace(file, "");
  // Every refresh fails while the file is empty (also once the watch has seen the change).
  EXPECT_NE(refresher.FailureOfRefresh().find("no such table"), std::string::npos);
  EXPECT_NE(refresher.FailureOfRefresh().find("no such table"), std::string::npos);

  WriteInPlace(file, original);
  ASSERT_EQ(Inode(file), inode);
  // The next refresh already: its statement finds the table missing on the connection that
  // read the empty file, and runs again on a fresh one.
  EXPECT_EQ(refresher.FailureOfRefresh(), "");
  EXPECT_EQ(refresher.Refresh(), ResultRows({{c.expected}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaFileRestoredInPlace,
    testing::Values(RestoreCase{"LaboratoryAccountFile", false, "LAB", "LAB",
                                "INSERT INTO probs (NPLAV) VALUES (7);", "select nplav from probs",
                                "7"},
                    RestoreCase{"AttachedConverterFile", true, "ASUTP", "CNV",
                                "INSERT INTO CNV_out_data (CODE_UNIT, ID_MSG) VALUES (2, 272);",
                                "select CODE_UNIT from CNV.CNV_out_data where ID_MSG = 272", "2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SchemaFileChangedInPlace, ColumnDroppedFailsAndColumnRestoredIsFollowed) {
  FixtureDb db = FixtureDb::Lab();
  db.Exec("LAB", "INSERT INTO probs (NPLAV, MN) VALUES (7, 2);");
  auto session = ConnectTo(db, "LAB");
  Refresher refresher(*session, "select nplav, mn from probs");
  ASSERT_EQ(refresher.Refresh(), ResultRows({{"7", "2"}}));

  db.Exec("LAB", "ALTER TABLE probs DROP COLUMN MN;");
  const std::string failure = refresher.FailureOfRefresh();
  EXPECT_NE(failure.find("no such column"), std::string::npos) << failure;

  db.Exec("LAB", "ALTER TABLE probs ADD COLUMN MN NUMBER; UPDATE probs SET MN = 3;");
  EXPECT_EQ(refresher.FailureOfRefresh(), "");  // the next refresh already
  EXPECT_EQ(refresher.Refresh(), ResultRows({{"7", "3"}}));
}

// A table that never existed: one more try on a fresh connection, then the engine's error as
// before, and the session stays usable.
TEST(SchemaFileChangedInPlace, MissingTableFailsAfterOneRetry) {
  FixtureDb db = FixtureDb::Lab();
  auto session = ConnectTo(db, "LAB");
  const std::shared_ptr<sqlite3> before = session->SharedHandle();
  Refresher refresher(*session, "select 1 from nowhere");
  EXPECT_EQ(refresher.FailureOfRefresh(), "no such table: NOWHERE");
  EXPECT_NE(session->SharedHandle(), before);  // connected anew for the retry
  EXPECT_TRUE(session->Connected());
  EXPECT_EQ(RunSql(*session, "select count(*) from probs"), ResultRows({{"0"}}));
}

}  // namespace
