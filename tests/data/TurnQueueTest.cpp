// Turns of the requests that share one query: in order of arrival, and a locked database's
// failure shared with the turns waiting at that moment only.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/TurnQueue.h"
#include "platform/db/EngineErrors.h"

namespace {

// Waits, at most ten seconds, until `count` turns are waiting.
bool WaitForWaiting(const TurnQueue& queue, std::uint64_t count) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (queue.Waiting() != count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Threads that each take one turn, started one after another so that each waits before the next
// arrives. Outcome i is "served" or the failure's message.
class WaitingTurns {
 public:
  WaitingTurns(TurnQueue& queue, int count) : outcomes_(count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, &queue, i] {
        try {
          TurnQueue::Turn turn(queue);
          std::lock_guard lock(mutex_);
          outcomes_[i] = "served";
          order_.push_back(i);
        } catch (const EOraBusyError& failure) {
          std::lock_guard lock(mutex_);
          outcomes_[i] = failure.what();
        }
      });
      EXPECT_TRUE(WaitForWaiting(queue, i + 1)) << "turn " << i << " is not waiting";
    }
  }
  ~WaitingTurns() { Join(); }

  void Join() {
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }
  std::vector<std::string> Outcomes() {
    Join();
    return outcomes_;
  }
  std::vector<int> Order() {
    Join();
    return order_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> outcomes_;
  std::vector<int> order_;
  std::vector<std::thread> threads_;
};

TEST(TurnQueueTest, TurnsComeInOrderOfArrival) {
  TurnQueue queue;
  auto first = std::make_unique<TurnQueue::Turn>(queue);
  WaitingTurns waiting(queue, 5);
  first.reset();
  EXPECT_EQ(waiting.Order(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(queue.Waiting(), 0u);
}

TEST(TurnQueueTest, ALockedDatabaseFailsTheTurnsWaitingThenAndNoLaterOne) {
  TurnQueue queue;
  auto first = std::make_unique<TurnQueue::Turn>(queue);
  WaitingTurns waiting(queue, 3);
  first->FailedBusy(EOraBusyError("database is locked"));
  first.reset();
  EXPECT_EQ(waiting.Outcomes(), std::vector<std::string>(3, "database is locked"));

  // A turn that arrives afterwards tries the database again.
  std::string outcome = "served";
  try {
    TurnQueue::Turn later(queue);
  } catch (const EOraBusyError& failure) {
    outcome = failure.what();
  }
  EXPECT_EQ(outcome, "served");
}

TEST(TurnQueueTest, ATurnThatEndsWithoutABusyFailurePassesNothingOn) {
  TurnQueue queue;
  {
    auto first = std::make_unique<TurnQueue::Turn>(queue);
    WaitingTurns waiting(queue, 3);
    first.reset();  // ended as by an ordinary failure: nothing recorded
    EXPECT_EQ(waiting.Outcomes(), std::vector<std::string>(3, "served"));
  }
  EXPECT_EQ(queue.Waiting(), 0u);
}

}  // namespace
