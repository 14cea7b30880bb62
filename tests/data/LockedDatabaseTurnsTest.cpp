// A converter's requests on its database's lane while a writer holds the database: the refresh
// that meets the lock fails with the engine's busy failure, and the requests queued on the lane
// at that moment fail at their turn with the same message and engine code without running their
// selection or their query; requests queued later try the database again.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DataFixtures.h"
#include "ExclusiveLock.h"
#include "data/HimSelection.h"
#include "data/StoredQueries.h"
#include "data/TJsonMnlz.h"
#include "platform/db/EngineErrors.h"
#include "platform/rtl/Lane.h"

namespace {

using namespace std::chrono_literals;

// What one request on the lane saw.
struct Outcome {
  std::string text;  // "served" or the failure's message
  int resultCode = 0;
  bool selected = false;  // its selection ran (so its query was tried)
};

// A casting-unit converter that takes a selection only to show how far a turn got: applying it
// marks the request whose turn runs (the lane runs one at a time), or fails when told to.
class ObservedConverter : public TJsonMnlz {
 public:
  using TJsonMnlz::TJsonMnlz;

  Outcome* current = nullptr;  // the request whose turn runs; lane's thread only
  bool failSelection = false;

 protected:
  void ApplySelection(const Selection&) override {
    if (failSelection) throw EConvertError("'x' is not a valid integer value");
    if (current != nullptr) current->selected = true;
  }
};

// Any selection: the observed converter only notes that it was applied.
const HimSelection kAnySelection = HimSelection::Of(0, "0", "all", "1", "10");

class LockedDatabaseTurnsTest : public ::testing::Test {
 protected:
  LockedDatabaseTurnsTest() {
    db_.Exec("MNLZ", MnlzRow(1, "250", "1", "7"));
    // A short busy wait in place of the server's five seconds, so the test does not wait them out.
    sqlite3_busy_timeout(source_.session.Handle(), 20);
  }

  // Queues one GetData with a selection on the lane, as a route's request does.
  std::future<Outcome> Request() {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    lane_.Post([this, promise] {
      Outcome outcome;
      converter_.current = &outcome;
      try {
        converter_.GetData(kAnySelection);
        outcome.text = "served";
      } catch (const EOraError& failure) {
        outcome.text = failure.what();
        outcome.resultCode = failure.ResultCode();
      }
      converter_.current = nullptr;
      promise->set_value(outcome);
    });
    return future;
  }

  // Holds the lane until the returned promise is set, so that requests queue behind.
  std::promise<void> HoldLane() {
    std::promise<void> release;
    auto held = std::make_shared<std::promise<void>>();
    lane_.Post([released = release.get_future().share(), held] {
      held->set_value();
      released.wait();
    });
    held->get_future().wait();
    return release;
  }

  FixtureDb db_ = FixtureDb::Asutp();
  SessionWithQuery source_{db_.Folder(), "ASUTP", DynMnlzSql()};
  ObservedConverter converter_{source_.session, source_.query};
  Lane lane_{"DBAsutp"};
};

TEST_F(LockedDatabaseTurnsTest, TheRequestsQueuedWhenALockIsMetFailWithItsMessageAndCode) {
  auto lock = std::make_unique<ExclusiveLock>(db_.SchemaFile("MNLZ"));
  std::promise<void> release = HoldLane();
  auto first = Request();
  std::vector<std::future<Outcome>> queued;
  for (int i = 0; i < 3; ++i) queued.push_back(Request());
  release.set_value();

  const Outcome met = first.get();
  EXPECT_TRUE(met.selected);
  EXPECT_NE(met.text.find("locked"), std::string::npos) << met.text;
  EXPECT_EQ(met.resultCode & 0xff, SQLITE_BUSY);
  for (auto& request : queued) {
    const Outcome failed = request.get();
    EXPECT_EQ(failed.text, met.text);
    EXPECT_EQ(failed.resultCode, met.resultCode);
    EXPECT_FALSE(failed.selected);  // neither its selection nor its query ran
  }

  // Requests that come later try the database again: still locked, then free.
  const Outcome again = Request().get();
  EXPECT_TRUE(again.selected);
  EXPECT_NE(again.text.find("locked"), std::string::npos) << again.text;
  lock.reset();
  const Outcome served = Request().get();
  EXPECT_EQ(served.text, "served");
}

TEST_F(LockedDatabaseTurnsTest, RequestsAheadOfTheOneThatMeetsTheLockAreServed) {
  std::promise<void> release = HoldLane();
  std::vector<std::future<Outcome>> before;
  for (int i = 0; i < 2; ++i) before.push_back(Request());
  // The lock is taken by the last request ahead, once it has been served.
  std::unique_ptr<ExclusiveLock> lock;
  lane_.Post([this, &lock] { lock = std::make_unique<ExclusiveLock>(db_.SchemaFile("MNLZ")); });
  auto meets = Request();
  std::vector<std::future<Outcome>> behind;
  for (int i = 0; i < 2; ++i) behind.push_back(Request());
  release.set_value();

  for (auto& request : before) EXPECT_EQ(request.get().text, "served");
  EXPECT_TRUE(meets.get().selected);
  for (auto& request : behind) {
    const Outcome failed = request.get();
    EXPECT_NE(failed.text.find("locked"), std::string::npos) << failed.text;
    EXPECT_FALSE(failed.selected);
  }
  lane_.Post([&lock] { lock.reset(); });
  EXPECT_EQ(Request().get().text, "served");
}

TEST_F(LockedDatabaseTurnsTest, AnOrdinaryFailurePassesNothingOn) {
  std::promise<void> release = HoldLane();
  auto failing = std::make_shared<std::promise<std::string>>();
  lane_.Post([this, failing] {
    converter_.failSelection = true;
    try {
      converter_.GetData(kAnySelection);
      failing->set_value("served");
    } catch (const EConvertError& failure) {
      failing->set_value(failure.what());
    }
    converter_.failSelection = false;
  });
  std::vector<std::future<Outcome>> queued;
  for (int i = 0; i < 3; ++i) queued.push_back(Request());
  release.set_value();
  EXPECT_EQ(failing->get_future().get(), "'x' is not a valid integer value");
  for (auto& request : queued) EXPECT_EQ(request.get().text, "served");
}

}  // namespace
