// How a statement waits for a database locked by a writer, and how that wait and a running
// statement end when the current job's turn is cancelled (the server closing).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "ExclusiveLock.h"
#include "QueryTestSupport.h"
#include "platform/db/BusyWait.h"
#include "platform/db/EngineErrors.h"
#include "platform/rtl/QueueTurn.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A job's turn with a token the test cancels, and nothing inherited.
class TestTurn : public QueueTurn {
 public:
  CancellationToken& Cancellation() override { return token; }
  std::exception_ptr InheritedFailure() const override { return nullptr; }
  void FailQueued(std::exception_ptr) override {}
  CancellationToken token;
};

class BusyWaitTest : public ::testing::Test {
 protected:
  BusyWaitTest() {
    db_.Exec("LAB", "INSERT INTO probs (NPLAV, TIPPROBY) VALUES (1, 'abc');");
    session_ = ConnectTo(db_, "LAB");
    query_.Session = session_.get();
  }

  // Opens the query on another thread, as a lane's job with turn current; the outcome is
  // "opened" or the failure's message, with the time it took.
  std::future<std::pair<std::string, Clock::duration>> OpenInTurn(TestTurn& turn) {
    return std::async(std::launch::async, [this, &turn] {
      const ScopedQueueTurn current(turn);
      const auto begin = Clock::now();
      std::string outcome = "opened";
      try {
        query_.Open();
      } catch (const EOraError& failure) {
        outcome = failure.what();
      }
      return std::make_pair(outcome, Clock::now() - begin);
    });
  }

  // Opens the query as above, cancels the turn 200 ms later, and returns what the open came
  // to: the failure's message (or "opened") with the time it took.
  std::pair<std::string, Clock::duration> OpenAndCancelTheTurnMidway() {
    TestTurn turn;
    auto opened = OpenInTurn(turn);
    std::this_thread::sleep_for(200ms);
    turn.token.Cancel();
    return opened.get();
  }

  FixtureDb db_ = FixtureDb::Lab();
  std::unique_ptr<TOraSession> session_;
  TOraQuery query_;
};

TEST_F(BusyWaitTest, AStatementWaitsForAWriterAndReadsOnceTheLockGoes) {
  query_.SQL().Add("SELECT NPLAV FROM probs");
  ExclusiveLock lock(db_.SchemaFile("LAB"));
  TestTurn turn;
  auto opened = OpenInTurn(turn);
  std::this_thread::sleep_for(300ms);
  lock.Release();
  const auto [outcome, took] = opened.get();
  EXPECT_EQ(outcome, "opened");
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, kBusyTimeout);
}

TEST_F(BusyWaitTest, CancellingTheTurnEndsTheWaitForALockAtOnce) {
  query_.SQL().Add("SELECT NPLAV FROM probs");
  ExclusiveLock lock(db_.SchemaFile("LAB"));
  const auto [outcome, took] = OpenAndCancelTheTurnMidway();
  EXPECT_NE(outcome.find("locked"), std::string::npos) << outcome;
  EXPECT_LT(took, 2s);
}

TEST_F(BusyWaitTest, CancellingTheTurnInterruptsARunningStatement) {
  // Counts far enough to run for many seconds.
  query_.SQL().Add(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) "
      "SELECT count(*) FROM c");
  const auto [outcome, took] = OpenAndCancelTheTurnMidway();
  EXPECT_NE(outcome.find("interrupt"), std::string::npos) << outcome;
  EXPECT_LT(took, 2s);
  // The session goes on serving.
  query_.Close();
  query_.SQL().Clear();
  query_.SQL().Add("SELECT NPLAV FROM probs");
  EXPECT_NO_THROW(query_.Open());
}

}  // namespace
