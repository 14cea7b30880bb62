// Connecting to a database folder: the account's file read-only, the other schemas attached.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "QueryTestSupport.h"
#include "platform/rtl/Exceptions.h"

namespace fs = std::filesystem;

namespace {

// Rows written beforehand into the MNLZ and EPP files come back through the ASUTP session under
// those schema names, so both files are attached by the time Connect returns; the second query
// also shows that a column qualified by schema and table resolves.
TEST(SessionConnect, AttachesEverySchemaOfTheFolder) {
  FixtureDb db = FixtureDb::Asutp();
  db.Exec("MNLZ", "INSERT INTO V_DYN_MNLZ (CODE_UNIT, ID_MSG) VALUES (1, 250);");
  db.Exec("EPP", "INSERT INTO EPP_CAT_OPER VALUES (5, 'Продувка', 30);");
  auto session = ConnectTo(db, "ASUTP");
  EXPECT_TRUE(session->Connected());
  EXPECT_EQ(RunSql(*session, "select ID_MSG from MNLZ.V_DYN_MNLZ"), ResultRows({{"250"}}));
  EXPECT_EQ(RunSql(*session, "select EPP.EPP_CAT_OPER.NAME from EPP.EPP_CAT_OPER"),
            ResultRows({{"Продувка"}}));
}

// The account is given in lower case, yet the session opens the LAB file, and the unqualified
// table name probs finds the row inserted there.
TEST(SessionConnect, AccountNameIgnoresCaseAndOwnTablesNeedNoSchema) {
  FixtureDb db = FixtureDb::Lab();
  db.Exec("LAB", "INSERT INTO probs (NPLAV) VALUES (123456);");
  auto session = ConnectTo(db, "lab");
  EXPECT_EQ(RunSql(*session, "select nplav from probs"), ResultRows({{"123456"}}));
}

// One way to make Connect fail; pathInMessage is appended to the session's Server, and the error
// text must contain the result.
struct ConnectFailure {
  const char* name;
  bool removeFolder;
  const char* account;
  const char* pathInMessage;  // relative to the folder
};

class SessionConnectFailure : public testing::TestWithParam<ConnectFailure> {};

TEST_P(SessionConnectFailure, FailsNamingThePath) {
  FixtureDb db = FixtureDb::Lab();
  TOraSession session;
  // For removeFolder the Server names a "missing" subfolder, and pathInMessage is empty, so the
  // expected text is that whole nonexistent folder path.
  session.Server = db.Folder() + (GetParam().removeFolder ? "/missing" : "");
  session.Username = GetParam().account;
  try {
    session.Connect();
    // Reached only if Connect returns normally, which the test treats as a failure.
    FAIL() << "connected";
  } catch (const EOraError& error) {
    std::string expected = session.Server + GetParam().pathInMessage;
    EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
  }
  // A failed connect must leave the session reporting not connected.
  EXPECT_FALSE(session.Connected());
}

// EmptyAccount expects "/.sqlite": an empty account name still becomes a file name in the folder,
// and the message names that file.
INSTANTIATE_TEST_SUITE_P(Cases, SessionConnectFailure,
                         testing::Values(ConnectFailure{"MissingFolder", true, "LAB", ""},
                                         ConnectFailure{"MissingAccountFile", false, "ASUTP",
                                                        "/ASUTP.sqlite"},
                                         ConnectFailure{"EmptyAccount", false, "", "/.sqlite"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Messages name the files as the session's Server gives the folder (a relative folder stays
// relative), never by the absolute path the session opened.
struct ConnectMessage {
  const char* name;
  const char* account;
  const char* folderSuffix;   // appended to the folder named in Server
  const char* garbledSchema;  // a schema file overwritten with text, or nullptr
  const char* before;         // the message: before, the folder as Server names it, after
  const char* after;
};

class SessionConnectMessage : public testing::TestWithParam<ConnectMessage> {};

TEST_P(SessionConnectMessage, NamesThePathAsServerGivesIt) {
  const ConnectMessage& c = GetParam();
  FixtureDb db = FixtureDb::Asutp();
  // 8192 'x' bytes leave a file that exists but is not a database, which yields the "file is not a
  // database" texts below.
  if (c.garbledSchema) {
    std::ofstream(db.SchemaFile(c.garbledSchema), std::ios::trunc) << std::string(8192, 'x');
  }
  // fs::relative is taken against the current directory; the assert makes sure Server really
  // carries a relative folder.
  const std::string relative = fs::relative(db.Folder()).string();
  ASSERT_FALSE(fs::path(relative).is_absolute());
  TOraSession session;
  session.Server = relative + c.folderSuffix;
  session.Username = c.account;
  try {
    session.Connect();
    FAIL() << "connected";
  } catch (const EOraError& error) {
    // Exact equality: the message holds the folder exactly as Server spells it and nothing else,
    // for example "Cannot attach " + Server + "/EPP.sqlite: file is not a database".
    EXPECT_EQ(std::string(error.what()), c.before + session.Server + c.after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionConnectMessage,
    testing::Values(ConnectMessage{"MissingFolder", "ASUTP", "/missing", nullptr,
                                   "Database folder not found: ", ""},
                    ConnectMessage{"MissingAccountFile", "LAB", "", nullptr,
                                   "Account file not found: ", "/LAB.sqlite"},
                    ConnectMessage{"AccountFileNoDatabase", "ASUTP", "", "ASUTP", "Cannot open ",
                                   "/ASUTP.sqlite: file is not a database"},
                    ConnectMessage{"AttachedFileNoDatabase", "ASUTP", "", "EPP", "Cannot attach ",
                                   "/EPP.sqlite: file is not a database"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionConnect, FileThatIsNoDatabaseFails) {
  FixtureDb db({});
  { std::ofstream(db.SchemaFile("LAB")) << "this is no database file, just some text......."; }
  TOraSession session;
  session.Server = db.Folder();
  session.Username = "LAB";
  EXPECT_THROW(session.Connect(), EOraError);
  EXPECT_FALSE(session.Connected());
}

TEST(SessionConnect, ReplacedFileMakesTheSessionReconnect) {
  FixtureDb db = FixtureDb::Lab();
  db.Exec("LAB", "INSERT INTO probs (NPLAV) VALUES (1);");
  auto session = ConnectTo(db, "LAB");
  EXPECT_EQ(RunSql(*session, "select nplav from probs"), ResultRows({{"1"}}));

  // Another process writes a new file and moves it over the old one.
  FixtureDb replacement = FixtureDb::Lab();
  replacement.Exec("LAB", "INSERT INTO probs (NPLAV) VALUES (2);");
  // rename puts another file under the same name, holding 2 instead of 1; the session notices this
  // by itself, and after Connect the query reads the new file.
  fs::rename(replacement.SchemaFile("LAB"), db.SchemaFile("LAB"));
  EXPECT_TRUE(Eventually([&] { return !session->Connected(); }));  // within about a second
  session->Connect();
  EXPECT_TRUE(session->Connected());
  EXPECT_EQ(RunSql(*session, "select nplav from probs"), ResultRows({{"2"}}));
}

TEST(SessionConnect, FileOverwrittenInPlaceFailsTheStatementAndBreaksTheSession) {
  FixtureDb db = FixtureDb::Lab();
  db.Exec("LAB", "INSERT INTO probs (NPLAV) VALUES (1);");
  auto session = ConnectTo(db, "LAB");
  {
    // Truncating and rewriting keeps the same file, so no new file appears under the name; the
    // damage surfaces at the next statement instead.
    std::ofstream file(db.SchemaFile("LAB"), std::ios::binary | std::ios::trunc);  // same inode
    file << std::string(8192, 'x');
  }
  // The failing statement both throws and leaves the session broken, and reconnecting throws too,
  // since the file is still not a database.
  EXPECT_THROW(RunSql(*session, "select nplav from probs"), EOraError);
  EXPECT_FALSE(session->Connected());
  EXPECT_THROW(session->Connect(), EOraError);
}

TEST(SessionConnect, MarkBrokenReportsNotConnectedUntilConnectedAgain) {
  FixtureDb db = FixtureDb::Lab();
  auto session = ConnectTo(db, "LAB");
  // MarkBroken changes only what Connected reports; a later Connect brings the session back.
  session->MarkBroken();
  EXPECT_FALSE(session->Connected());
  session->Connect();
  EXPECT_TRUE(session->Connected());
}

TEST(SessionConnect, WritingIsRefused) {
  FixtureDb db = FixtureDb::Asutp();
  auto session = ConnectTo(db, "ASUTP");
  // Each statement writes, creates a table (temporary included) or drops one; Open must throw and
  // leave the query inactive.
  for (const char* sql :
       {"insert into MNLZ.V_DYN_MNLZ (CODE_UNIT) values (1)", "delete from CNV.CNV_out_data",
        "create table t (x)", "create temp table t (x)", "drop table EPP.EPP_CAT_OPER"}) {
    TOraQuery query;
    query.Session = session.get();
    query.SQL().Add(sql);
    EXPECT_THROW(query.Open(), EOraError) << sql;
    EXPECT_FALSE(query.Active()) << sql;
  }
  // A count of 0 confirms that the refused insert left nothing behind.
  EXPECT_EQ(RunSql(*session, "select count(*) from MNLZ.V_DYN_MNLZ"), ResultRows({{"0"}}));
}

TEST(SessionConcurrency, ConnectAndQueriesFromSeveralThreads) {
  FixtureDb db = FixtureDb::Asutp();
  // The recursive CTE yields i = 1..200, so 200 rows are inserted, with CODE_UNIT cycling through
  // 2, 3, 4, 1 and MSG holding the text of i.
  db.Exec("MNLZ",
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
          "INSERT INTO V_DYN_MNLZ (CODE_UNIT, ID_MSG, MSG) SELECT i % 4 + 1, i, i FROM n;");
  TOraSession session;
  session.Server = db.Folder();
  session.Username = "ASUTP";
  std::vector<std::thread> threads;
  std::vector<int> rowCounts(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      TOraQuery query;
      query.Session = &session;
      query.SQL().Add("select ID_MSG, to_number(MSG) MSG from MNLZ.V_DYN_MNLZ order by ID_MSG");
      for (int round = 0; round < 20; ++round) {
        // Every thread calls Connect on the one shared session each round, even while it is
        // connected and while other threads read from it.
        session.Connect();
        query.Close();
        query.Open();
        // Each thread writes only its own element, so the vector needs no lock; after all rounds
        // each element must be 200.
        rowCounts[t] = static_cast<int>(ReadAll(query).size());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(rowCounts, std::vector<int>(4, 200));
}

TEST(SessionConcurrency, ReconnectWhileQueriesRunOnOtherThreads) {
  FixtureDb db = FixtureDb::Asutp();
  db.Exec("MNLZ",
          "INSERT INTO V_DYN_MNLZ (CODE_UNIT, ID_MSG, MSG) VALUES (1, 250, '1.5'), (2, 250, '2');");
  TOraSession session;
  session.Server = db.Folder();
  session.Username = "ASUTP";
  session.Connect();
  std::vector<std::thread> readers;
  std::vector<int> failures(2, 0);
  for (int t = 0; t < 2; ++t) {
    readers.emplace_back([&, t] {
      TOraQuery query;
      query.Session = &session;
      query.SQL().Add("select count(*) from MNLZ.V_DYN_MNLZ");
      for (int round = 0; round < 200; ++round) {
        try {
          // The check and the open are not atomic against the main thread's MarkBroken; an
          // exception here is swallowed, and only a wrong count is a failure.
          if (!session.Connected()) session.Connect();
          query.Close();
          query.Open();
          if (query.Fields(0).AsString() != "2") ++failures[t];
        } catch (const EDatabaseError&) {
          // The other thread broke the session between the check and the open: retried.
        }
      }
    });
  }
  // The main thread breaks and reconnects the session 50 times while the readers loop.
  for (int round = 0; round < 50; ++round) {
    session.MarkBroken();
    session.Connect();
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(failures, std::vector<int>(2, 0));
}

// One query keeps making the session connect anew (its table is missing, so each open runs once
// more on a fresh connection) while another query reads on other threads: the reader's
// connection stays open under it, and it never fails.
TEST(SessionConcurrency, ReconnectForAMissingTableWhileOtherQueriesRead) {
  FixtureDb db = FixtureDb::Asutp();
  db.Exec("CNV", "INSERT INTO CNV_out_data (CODE_UNIT, ID_MSG) VALUES (1, 272), (2, 272);");
  auto session = ConnectTo(db, "ASUTP");
  // Set once the main thread is done; the readers poll it each round.
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  std::vector<int> failures(2, 0);
  for (int t = 0; t < 2; ++t) {
    readers.emplace_back([&, t] {
      TOraQuery query;
      query.Session = session.get();
      query.SQL().Add("select count(*) from CNV.CNV_out_data");
      while (!stop) {
        try {
          query.Close();
          query.Open();
          if (query.Fields(0).AsString() != "2") ++failures[t];
        } catch (const EDatabaseError&) {
          // Unlike the previous test, any exception counts as a failure: the reader's connection
          // must never be taken away under it.
          ++failures[t];
        }
      }
    });
  }
  TOraQuery missing;
  missing.Session = session.get();
  missing.SQL().Add("select 1 from nowhere");
  // Each Open throws because the table does not exist; every time the session connects anew
  // underneath the readers.
  for (int round = 0; round < 50; ++round) EXPECT_THROW(missing.Open(), EOraError);
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(failures, std::vector<int>(2, 0));
  // After 50 failed opens the session still reports connected.
  EXPECT_TRUE(session->Connected());
}

}  // namespace
