// Lanes: jobs run one at a time in order of arrival on the lane's own thread; a job's exception
// stays with it; a failure a job reports for the queue is inherited by the jobs queued at that
// moment only; closing drops the jobs not started and cancels the running one. And the
// cancellation token that closing uses.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/rest/RouteLanes.h"
#include "platform/rtl/Cancellation.h"
#include "platform/rtl/Lane.h"
#include "platform/rtl/QueueTurn.h"

namespace {

using namespace std::chrono_literals;

// Waits, at most ten seconds, until `count` jobs are queued.
bool WaitForWaiting(const Lane& lane, std::size_t count) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (lane.Waiting() != count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::string MessageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  }
}

// A first job that holds the lane until Release, so that later jobs queue behind it; what it
// does once released is chosen by the test (it runs with its turn current).
class BlockingJob {
 public:
  explicit BlockingJob(
      Lane& lane, std::function<void()> then = [] {}) {
    lane.Post([this, then] {
      runner_ = std::this_thread::get_id();
      started_.set_value();
      release_.get_future().wait();
      then();
    });
    started_.get_future().wait();
  }
  void Release() { release_.set_value(); }
  std::thread::id Runner() const { return runner_; }

 private:
  std::promise<void> started_;
  std::promise<void> release_;
  std::thread::id runner_;
};

// Jobs as a converter uses its turn: a job that inherited a failure records its message and
// does not use the resource; otherwise it runs (recording its number, its thread) and then does
// what the test gives it. Outcome i is "served", the inherited failure's message, or "-" while
// the job has not run.
class QueuedJobs {
 public:
  using Work = std::function<void(int)>;

  QueuedJobs(
      Lane& lane, int count, std::size_t alreadyQueued = 0, Work work = [](int) {})
      : outcomes_(count, "-"), runners_(count) {
    for (int i = 0; i < count; ++i) {
      futures_.push_back(done_.emplace_back().get_future());
      EXPECT_TRUE(lane.Post([this, i, work] { Run(i, work); }));
      EXPECT_TRUE(WaitForWaiting(lane, alreadyQueued + i + 1)) << "job " << i << " is not queued";
    }
  }
  // Waits, at most ten seconds each, until every job has run.
  void Wait() {
    for (auto& future : futures_) EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
  }
  std::vector<std::string> Outcomes() {
    Wait();
    std::lock_guard lock(mutex_);
    return outcomes_;
  }
  std::vector<int> Order() {
    Wait();
    std::lock_guard lock(mutex_);
    return order_;
  }
  std::vector<std::thread::id> Runners() {
    Wait();
    std::lock_guard lock(mutex_);
    return runners_;
  }
  int RanCount() { return static_cast<int>(Order().size()); }

 private:
  void Run(int i, const Work& work) {
    std::string outcome = "served";
    if (const std::exception_ptr inherited = CurrentQueueTurn()->InheritedFailure()) {
      outcome = MessageOf(inherited);
    } else {
      {
        std::lock_guard lock(mutex_);
        order_.push_back(i);
        runners_[i] = std::this_thread::get_id();
      }
      try {
        work(i);
      } catch (const std::exception& failure) {
        Finish(i, std::string("threw ") + failure.what());
        throw;  // to the lane, which must go on
      }
    }
    Finish(i, outcome);
  }

  void Finish(int i, const std::string& outcome) {
    {
      std::lock_guard lock(mutex_);
      outcomes_[i] = outcome;
    }
    done_[i].set_value();
  }

  std::mutex mutex_;
  std::vector<std::string> outcomes_;
  std::vector<std::thread::id> runners_;
  std::vector<int> order_;
  std::deque<std::promise<void>> done_;
  std::vector<std::future<void>> futures_;
};

std::vector<int> Sequence(int count) {
  std::vector<int> numbers(count);
  for (int i = 0; i < count; ++i) numbers[i] = i;
  return numbers;
}

// Reports a failure for the jobs queued now, as a converter does when its database is locked.
void ReportBusy() {
  CurrentQueueTurn()->FailQueued(std::make_exception_ptr(std::runtime_error("database is locked")));
}

TEST(LaneTest, JobsRunInOrderOfArrivalOnTheLanesOwnThread) {
  Lane lane("test");
  BlockingJob first(lane);
  QueuedJobs queued(lane, 5);
  first.Release();
  EXPECT_EQ(queued.Order(), Sequence(5));
  EXPECT_EQ(queued.Outcomes(), std::vector<std::string>(5, "served"));
  for (const std::thread::id& runner : queued.Runners()) EXPECT_EQ(runner, first.Runner());
  EXPECT_NE(first.Runner(), std::this_thread::get_id());
  EXPECT_EQ(lane.Waiting(), 0u);
}

// A job never runs on the thread that posts it, also when none runs: the poster (an I/O thread)
// goes on at once.
TEST(LaneTest, AJobThatFindsNoneRunningRunsOnTheLanesThreadNotThePosters) {
  Lane lane("test");
  std::promise<std::thread::id> runner;
  lane.Post([&] { runner.set_value(std::this_thread::get_id()); });
  auto future = runner.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
}

// However many wait, they run in order on the one thread, none handed over to another thread.
TEST(LaneTest, ManyQueuedJobsRunInOrderWithoutChangingThread) {
  Lane lane("test");
  constexpr int kCount = 68;
  BlockingJob first(lane);
  QueuedJobs queued(lane, kCount);
  first.Release();
  EXPECT_EQ(queued.Order(), Sequence(kCount));
  for (const std::thread::id& runner : queued.Runners()) EXPECT_EQ(runner, first.Runner());
}

TEST(LaneTest, AJobsExceptionStaysWithItAndTheLaneGoesOn) {
  Lane lane("test");
  BlockingJob first(lane, [] { throw std::runtime_error("first failed"); });
  QueuedJobs failing(lane, 1, 0, [](int) { throw std::invalid_argument("not a number"); });
  QueuedJobs queued(lane, 3, 1);
  first.Release();
  EXPECT_EQ(failing.Outcomes(), std::vector<std::string>{"threw not a number"});
  EXPECT_EQ(queued.Outcomes(), std::vector<std::string>(3, "served"));
}

TEST(LaneTest, AFailureForTheQueueFailsTheJobsQueuedThenAndNoLaterOne) {
  Lane lane("test");
  BlockingJob first(lane, ReportBusy);
  QueuedJobs queued(lane, 3);
  first.Release();
  EXPECT_EQ(queued.Outcomes(), std::vector<std::string>(3, "database is locked"));
  EXPECT_EQ(queued.RanCount(), 0);

  // A job that arrives afterwards uses the resource again.
  BlockingJob again(lane);
  QueuedJobs later(lane, 1);
  again.Release();
  EXPECT_EQ(later.Outcomes(), std::vector<std::string>{"served"});
}

TEST(LaneTest, AQueuedJobsFailureForTheQueueFailsOnlyTheJobsBehindIt) {
  Lane lane("test");
  BlockingJob first(lane);
  QueuedJobs before(lane, 2);
  QueuedJobs busy(lane, 1, 2, [](int) { ReportBusy(); });
  QueuedJobs behind(lane, 2, 3);
  first.Release();
  EXPECT_EQ(before.Outcomes(), std::vector<std::string>(2, "served"));
  EXPECT_EQ(before.RanCount(), 2);
  EXPECT_EQ(busy.RanCount(), 1);
  EXPECT_EQ(behind.Outcomes(), std::vector<std::string>(2, "database is locked"));
  EXPECT_EQ(behind.RanCount(), 0);
}

TEST(LaneTest, AnOrdinaryFailurePassesNothingOn) {
  Lane lane("test");
  BlockingJob first(lane, [] { throw std::runtime_error("no such table: probs"); });
  QueuedJobs queued(lane, 3);
  first.Release();
  EXPECT_EQ(queued.Outcomes(), std::vector<std::string>(3, "served"));
  EXPECT_EQ(lane.Waiting(), 0u);
}

// Many posters at once, with no job held: every job runs exactly once, never two at a time.
TEST(LaneTest, ManyPostersAtOnceRunEveryJobOnceAndNeverTwoAtATime) {
  Lane lane("test");
  constexpr int kThreads = 8;
  constexpr int kJobsEach = 300;
  int running = 0;  // touched only inside jobs: a data race if two ever overlap
  int overlaps = 0;
  int total = 0;
  std::atomic<int> finished{0};
  std::promise<void> allDone;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kJobsEach; ++i) {
        lane.Post([&] {
          if (++running != 1) ++overlaps;
          ++total;
          --running;
          if (++finished == kThreads * kJobsEach) allDone.set_value();
        });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(allDone.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(total, kThreads * kJobsEach);
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(lane.Waiting(), 0u);
}

// Short and longer jobs mixed, some failing: every poster gets the result of its own job.
TEST(LaneTest, PostersOfShortAndLongJobsAllGetTheirOwnResults) {
  Lane lane("test");
  constexpr int kThreads = 8;
  constexpr int kJobsEach = 60;
  const auto longJob = std::chrono::microseconds(300);
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kJobsEach; ++i) {
        const int expected = t * 1000 + i;
        const bool slow = (t + i) % 7 == 0;
        const bool fails = (t + i) % 11 == 0;
        auto result = std::make_shared<std::promise<int>>();
        lane.Post([=] {
          if (slow) std::this_thread::sleep_for(longJob);
          if (fails) {
            result->set_exception(std::make_exception_ptr(std::runtime_error("failed")));
            throw std::runtime_error("failed");
          }
          result->set_value(expected);
        });
        try {
          if (result->get_future().get() != expected || fails) ++wrong[t];
        } catch (const std::runtime_error&) {
          if (!fails) ++wrong[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

// Closing drops what waits (its captures are released without running) and cancels the
// running job, which ends at once however long it meant to wait.
TEST(LaneTest, CloseDropsTheJobsNotStartedAndCancelsTheRunningOne) {
  auto lane = std::make_unique<Lane>("test");
  std::promise<void> started;
  std::atomic<bool> cancelledWait{false};
  lane->Post([&] {
    started.set_value();
    cancelledWait = CurrentCancellation()->WaitFor(60s);
  });
  started.get_future().wait();
  auto capture = std::make_shared<int>(0);
  std::atomic<int> ran{0};
  for (int i = 0; i < 100; ++i) lane->Post([capture, &ran] { ++ran; });
  ASSERT_TRUE(WaitForWaiting(*lane, 100));
  EXPECT_EQ(capture.use_count(), 101);

  const auto begin = std::chrono::steady_clock::now();
  lane->Close();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
  EXPECT_TRUE(cancelledWait.load());
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(capture.use_count(), 1);
  EXPECT_FALSE(lane->Post([&ran] { ++ran; }));
  lane.reset();
  EXPECT_EQ(ran.load(), 0);
}

TEST(RouteLanesTest, EachNameHasALaneOfItsOwnAndOneLanesWaitHoldsUpNoOther) {
  RouteLanes lanes;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> blocked;
  ASSERT_TRUE(lanes.Post("a", [&blocked, released] {
    blocked.set_value();
    released.wait();
  }));
  blocked.get_future().wait();
  for (int i = 0; i < 50; ++i) lanes.Post("a", [] {});
  std::promise<std::thread::id> other;
  ASSERT_TRUE(lanes.Post("b", [&other] { other.set_value(std::this_thread::get_id()); }));
  auto otherRan = other.get_future();
  EXPECT_EQ(otherRan.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(lanes.Count(), 2u);
  release.set_value();
  lanes.Close();
  EXPECT_FALSE(lanes.Post("c", [] {}));
}

TEST(CancellationTokenTest, CancelEndsWaitsAndCallsTheRegisteredInterruptsOnce) {
  CancellationToken token;
  EXPECT_FALSE(token.WaitFor(1ms));
  int interrupts = 0;
  int afterRegistrationEnded = 0;
  {
    CancellationToken::Registration gone(token, [&] { ++afterRegistrationEnded; });
  }
  CancellationToken::Registration registration(token, [&] { ++interrupts; });
  auto waiting = std::async(std::launch::async, [&] {
    const auto begin = std::chrono::steady_clock::now();
    const bool cancelled = token.WaitFor(60s);
    return cancelled && std::chrono::steady_clock::now() - begin < 30s;
  });
  std::this_thread::sleep_for(20ms);
  token.Cancel();
  token.Cancel();
  EXPECT_TRUE(waiting.get());
  EXPECT_TRUE(token.Cancelled());
  EXPECT_EQ(interrupts, 1);
  EXPECT_EQ(afterRegistrationEnded, 0);
  // Registered after the cancel: interrupted at once; a wait returns at once.
  int late = 0;
  CancellationToken::Registration lateRegistration(token, [&] { ++late; });
  EXPECT_EQ(late, 1);
  EXPECT_TRUE(token.WaitFor(60s));
}

}  // namespace
