// A hot journal beside a schema file (a writer crashed inside its transaction): a read-only
// session may not roll it back, so connecting and every statement that needs the file fail with
// a message naming the journal as the session's folder is shown, until the writer rolls it back.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "HotJournal.h"
#include "QueryTestSupport.h"
#include "platform/rtl/Exceptions.h"

namespace fs = std::filesystem;

namespace {

struct HotJournalCase {
  const char* name;
  bool processControl;  // the process-control folder (else the laboratory one)
  const char* account;
  const char* schema;  // the file with the hot journal
  const char* sql;     // a query that needs that file
};

class HotJournal : public testing::TestWithParam<HotJournalCase> {
 protected:
  FixtureDb db_ = GetParam().processControl ? FixtureDb::Asutp() : FixtureDb::Lab();
  const std::string file_ = db_.SchemaFile(GetParam().schema);
};

TEST_P(HotJournal, AtConnectTheMessageNamesTheJournalAsTheFolderIsShown) {
  const HotJournalCase& c = GetParam();
  LeaveHotJournal(file_);
  TOraSession session;
  session.Server = fs::relative(db_.Folder()).string();
  session.Username = c.account;
  try {
    session.Connect();
    FAIL() << "connected";
  } catch (const EOraError& error) {
    EXPECT_EQ(std::string(error.what()),
              session.Server + "/" + c.schema + ".sqlite" + kHotJournalMessage);
  }
  EXPECT_FALSE(session.Connected());
  EXPECT_TRUE(fs::exists(file_ + "-journal"));  // the session rolled nothing back

  RollBackHotJournal(file_);
  session.Connect();
  EXPECT_EQ(RunSql(session, c.sql), ResultRows({{"0"}}));
}

TEST_P(HotJournal, OnLaterRefreshesTheMessageNamesTheJournalUntilItIsRolledBack) {
  const HotJournalCase& c = GetParam();
  TOraSession session;
  session.Server = db_.Folder();
  session.ServerShown = "demo-db/shown";
  session.Username = c.account;
  session.Connect();
  Refresher refresher(session, c.sql);
  ASSERT_EQ(refresher.Refresh(), ResultRows({{"0"}}));

  LeaveHotJournal(file_);
  for (int refresh = 0; refresh < 3; ++refresh) {
    const std::string failure = refresher.FailureOfRefresh();
    EXPECT_EQ(failure, std::string("demo-db/shown/") + c.schema + ".sqlite" + kHotJournalMessage);
    EXPECT_EQ(failure.find(db_.Folder()), std::string::npos) << failure;
  }
  EXPECT_TRUE(fs::exists(file_ + "-journal"));

  RollBackHotJournal(file_);
  EXPECT_EQ(refresher.Refresh(), ResultRows({{"0"}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, HotJournal,
                         testing::Values(HotJournalCase{"AccountFile", false, "LAB", "LAB",
                                                        "select count(*) from probs"},
                                         HotJournalCase{"AttachedFile", true, "ASUTP", "CNV",
                                                        "select count(*) from CNV.CNV_out_data"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A journal that is not hot (its writer is inside its transaction and holds the file) is no
// failure: a session connected before and one connecting meanwhile read the last commit.
TEST(HotJournal, LiveWritersJournalIsNoFailure) {
  FixtureDb db = FixtureDb::Lab();
  auto before = ConnectTo(db, "LAB");
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.SchemaFile("LAB").c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  hot_journal::Exec(writer,
                    "PRAGMA journal_mode = DELETE; BEGIN; INSERT INTO probs (NPLAV) VALUES (1);");
  ASSERT_GT(fs::file_size(db.SchemaFile("LAB") + "-journal"), 0u);
  auto meanwhile = ConnectTo(db, "LAB");
  for (TOraSession* session : {before.get(), meanwhile.get()}) {
    EXPECT_EQ(RunSql(*session, "select count(*) from probs"), ResultRows({{"0"}}));
  }
  hot_journal::Exec(writer, "COMMIT");
  sqlite3_close(writer);
  for (TOraSession* session : {before.get(), meanwhile.get()}) {
    EXPECT_EQ(RunSql(*session, "select count(*) from probs"), ResultRows({{"1"}}));
  }
}

}  // namespace
