// Engine failures: the result code each EOraError carries, and the session's broken state
// decided from that code (only failures of the connection itself break the session).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ExclusiveLock.h"
#include "QueryTestSupport.h"
#include "platform/db/EngineErrors.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Truncates and rewrites the file through the same path, so the inode stays and an already open
// connection finds 8192 bytes of 'x' where a database was. The cases below expect that to come out
// as SQLITE_NOTADB.
void OverwriteInPlace(const std::string& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);  // same inode
  file << std::string(8192, 'x');
}

// One parameter row. name becomes the gtest case name through the lambda at the end of the
// instantiation. busy makes the test take an exclusive lock before Open and expect EOraBusyError.
// breaksSession makes it overwrite the schema file and expect the session to end disconnected.
struct EngineFailure {
  const char* name;
  const char* sql;
  int primaryCode;  // the engine's primary result code the exception carries
  bool busy;        // raised as EOraBusyError
  bool breaksSession;
};

class EngineFailureOfOpen : public testing::TestWithParam<EngineFailure> {
 protected:
  void SetUp() override {
    // The 'abc' row gives the InvalidNumber case a value for to_number to reject; with no rows
    // there would be nothing to convert.
    db_.Exec("LAB", "INSERT INTO probs (NPLAV, TIPPROBY) VALUES (1, 'abc');");
    // The session is connected before any lock or overwrite, so each failure comes from Open and
    // not from connecting.
    session_ = ConnectTo(db_, "LAB");
    // A locked database fails after this wait rather than after the session's own timeout.
    sqlite3_busy_timeout(session_->Handle(), 20);
  }
  FixtureDb db_ = FixtureDb::Lab();
  std::unique_ptr<TOraSession> session_;
};

// The lock or overwrite is applied after SetUp has connected, so the failure is the statement's
// own and the session's state afterwards shows only what that failure did to it.
TEST_P(EngineFailureOfOpen, CarriesTheEngineCodeWhichDecidesWhetherTheSessionBreaks) {
  const EngineFailure& c = GetParam();
  std::unique_ptr<ExclusiveLock> lock;
  // The lock lives until the test returns, so it holds through Open. For the cases that are not
  // busy it stays null.
  if (c.busy) lock = std::make_unique<ExclusiveLock>(db_.SchemaFile("LAB"));
  if (c.breaksSession) OverwriteInPlace(db_.SchemaFile("LAB"));
  TOraQuery query;
  query.Session = session_.get();
  query.SQL().Add(c.sql);
  try {
    query.Open();
    FAIL() << "opened";
  } catch (const EOraError& error) {
    // Masking with 0xff keeps the primary code. An extended code, whose extra bits sit above the
    // low byte, still compares equal to SQLITE_BUSY or SQLITE_NOTADB.
    EXPECT_EQ(error.ResultCode() & 0xff, c.primaryCode) << error.what();
    // dynamic_cast checks the exception's runtime class, so the busy case must be an EOraBusyError
    // and the other cases must not be.
    EXPECT_EQ(dynamic_cast<const EOraBusyError*>(&error) != nullptr, c.busy) << error.what();
    // IsConnectionFailure is given the full, unmasked code. Of these five cases only the NOTADB
    // one must count as a connection failure.
    EXPECT_EQ(IsConnectionFailure(error.ResultCode()), c.breaksSession) << error.what();
  }
  // The query stays closed after every failure; if Open had succeeded, FAIL would already have
  // ended the test.
  EXPECT_FALSE(query.Active());
  // Connected() follows IsConnectionFailure. A statement error leaves the session connected; the
  // overwritten file disconnects it.
  EXPECT_EQ(session_->Connected(), !c.breaksSession);
}

// SyntaxError, NoSuchTable and InvalidNumber all carry plain SQLITE_ERROR, so the code alone does
// not tell them apart; only the message does.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineFailureOfOpen,
    testing::Values(
        EngineFailure{"SyntaxError", "select nplav frm probs where", SQLITE_ERROR, false, false},
        EngineFailure{"NoSuchTable", "select 1 from nowhere", SQLITE_ERROR, false, false},
        EngineFailure{"InvalidNumber", "select to_number(tipproby) from probs", SQLITE_ERROR, false,
                      false},
        EngineFailure{"LockedByAWriter", "select nplav from probs", SQLITE_BUSY, true, false},
        EngineFailure{"FileOverwrittenInPlace", "select nplav from probs", SQLITE_NOTADB, false,
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// A delete given to Open fails without an engine code: ResultCode is 0 and the session stays
// connected.
TEST(EngineFailureCode, LayerFaultsCarryNoEngineCode) {
  FixtureDb db = FixtureDb::Lab();
  auto session = ConnectTo(db, "LAB");
  TOraQuery query;
  query.Session = session.get();
  query.SQL().Add("delete from probs");
  try {
    query.Open();
    FAIL() << "opened";
  } catch (const EOraError& error) {
    EXPECT_EQ(error.ResultCode(), 0) << error.what();
  }
  EXPECT_TRUE(session->Connected());
}

// Rows are read in nplav order. Row 1 holds '1.5', which converts, so Open succeeds. Row 2 holds
// 'abc', which fails only when Next steps to it. That later failure still carries SQLITE_ERROR
// unmasked and leaves the session connected.
TEST(EngineFailureCode, FailureAfterTheFirstRowCarriesItsCodeIntoNext) {
  FixtureDb db = FixtureDb::Lab();
  db.Exec("LAB", "INSERT INTO probs (NPLAV, TIPPROBY) VALUES (1, '1.5'), (2, 'abc');");
  auto session = ConnectTo(db, "LAB");
  TOraQuery query;
  query.Session = session.get();
  query.SQL().Add("select to_number(tipproby) v from probs order by nplav");
  query.Open();
  try {
    query.Next();
    FAIL() << "no error";
  } catch (const EOraError& error) {
    EXPECT_EQ(error.ResultCode(), SQLITE_ERROR) << error.what();
  }
  EXPECT_TRUE(session->Connected());
}

// The EPP file is overwritten before Connect, while the session has no connection yet, so the
// NOTADB code must come from the connect path itself.
TEST(EngineFailureCode, ConnectFailureCarriesTheEngineCode) {
  FixtureDb db = FixtureDb::Asutp();
  OverwriteInPlace(db.SchemaFile("EPP"));
  TOraSession session;
  session.Server = db.Folder();
  session.Username = "ASUTP";
  try {
    session.Connect();
    FAIL() << "connected";
  } catch (const EOraError& error) {
    EXPECT_EQ(error.ResultCode() & 0xff, SQLITE_NOTADB) << error.what();
  }
}

// Two queries share one connection on two threads, as the converters share DBAsutp: each
// failure carries its own statement's code whatever the other query did on the connection
// meanwhile, and a statement error never breaks the session.
TEST(EngineFailureCode, EachQueryOnASharedSessionCarriesItsOwnCode) {
  FixtureDb db = FixtureDb::Asutp();
  // 'abc' in MSG makes to_number fail on the failing thread's odd rounds. The even rounds fail on
  // the misspelled FROM instead.
  db.Exec("MNLZ", "INSERT INTO V_DYN_MNLZ (CODE_UNIT, ID_MSG, MSG) VALUES (1, 250, 'abc');");
  auto session = ConnectTo(db, "ASUTP");
  // 2000 rounds per thread give many interleavings of prepare, step and error on the one shared
  // connection.
  constexpr int kRounds = 2000;
  // Each thread writes only the slot at its own index, and the vectors are read only after both
  // joins.
  std::vector<int> wrongCodes(2, 0);
  std::vector<int> successes(2, 0);
  // Each round puts the round's text, closes, and opens. A caught failure counts as wrong when its
  // code differs from expectedCode; a success is counted separately. The failing thread must
  // therefore end with 0 successes and the succeeding one with kRounds.
  auto run = [&](int index, std::function<std::string(int)> sqlOfRound, int expectedCode) {
    TOraQuery query;
    query.Session = session.get();
    // An empty first line gives Put(0, ...) a line to replace in every round.
    query.SQL().Add("");
    for (int round = 0; round < kRounds; ++round) {
      query.SQL().Put(0, sqlOfRound(round));  // a new text now and then: prepared anew
      try {
        // Closing first means each round opens from a closed query, whether the previous round
        // succeeded or failed.
        query.Close();
        query.Open();
        ++successes[index];
      } catch (const EOraError& error) {
        if (error.ResultCode() != expectedCode) ++wrongCodes[index];
      }
    }
  };
  std::thread failing(
      run, 0,
      [](int round) {
        // Odd rounds run a valid statement that fails on the row. Even rounds run a syntax error
        // whose trailing number cycles 0, 2, 4, 6, 1, 3, 5, so the text changes between rounds.
        // Both give SQLITE_ERROR.
        return round % 2 ? "select to_number(MSG) from MNLZ.V_DYN_MNLZ"
                         : "select MSG frm MNLZ.V_DYN_MNLZ where " + std::to_string(round % 7);
      },
      SQLITE_ERROR);
  std::thread succeeding(
      run, 1,
      [](int round) {
        // Seven texts in turn, all valid. expectedCode 0 only affects the count if a round fails,
        // and the successes check catches that anyway.
        return "select count(*) from MNLZ.V_DYN_MNLZ where ID_MSG > " + std::to_string(round % 7);
      },
      0);
  failing.join();
  succeeding.join();
  // Neither thread saw a code belonging to the other thread's statement.
  EXPECT_EQ(wrongCodes, std::vector<int>(2, 0));
  // The succeeding thread never failed, and the failing thread never opened.
  EXPECT_EQ(successes, (std::vector<int>{0, kRounds}));
  EXPECT_TRUE(session->Connected());
}

}  // namespace
