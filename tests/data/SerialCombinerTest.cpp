// Jobs of many callers run one at a time in order of arrival, mostly on the thread of the caller
// that found none running; exceptions reach their own caller; a locked database's failure is
// shared with the jobs queued at that moment only.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "data/SerialCombiner.h"
#include "platform/db/EngineErrors.h"

namespace {

// Waits, at most ten seconds, until `count` jobs are queued.
bool WaitForWaiting(const SerialCombiner& combiner, std::uint64_t count) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (combiner.Waiting() != count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A first job that holds the combiner until Release, submitted from a thread of its own, so
// that later jobs queue behind it. What it throws once released is chosen by the test.
class BlockingJob {
 public:
  using Failure = std::function<void()>;

  explicit BlockingJob(
      SerialCombiner& combiner, Failure fail = [] {}) {
    thread_ = std::thread([this, &combiner, fail] {
      try {
        combiner.Run([this, fail] {
          runner_ = std::this_thread::get_id();
          started_.set_value();
          release_.get_future().wait();
          fail();
        });
        outcome_ = "served";
      } catch (const std::exception& failure) {
        outcome_ = failure.what();
      }
    });
    started_.get_future().wait();
  }
  ~BlockingJob() { Join(); }

  void Release() { release_.set_value(); }
  std::string Outcome() {
    Join();
    return outcome_;
  }
  std::thread::id Runner() const { return runner_; }

 private:
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  std::promise<void> started_;
  std::promise<void> release_;
  std::thread::id runner_;
  std::string outcome_;
  std::thread thread_;
};

// Threads that each submit one job, started one after another so that each job is queued
// before the next arrives (behind alreadyQueued jobs). Outcome i is "served" or the failure's
// message; a job records its number in Order and the thread it ran on in Runners.
class QueuedJobs {
 public:
  QueuedJobs(SerialCombiner& combiner, int count, int alreadyQueued = 0)
      : outcomes_(count), runners_(count), ran_(count, false) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, &combiner, i] {
        try {
          combiner.Run([this, i] {
            std::lock_guard lock(mutex_);
            order_.push_back(i);
            runners_[i] = std::this_thread::get_id();
            ran_[i] = true;
          });
          std::lock_guard lock(mutex_);
          outcomes_[i] = "served";
        } catch (const std::exception& failure) {
          std::lock_guard lock(mutex_);
          outcomes_[i] = failure.what();
        }
      });
      ids_.push_back(threads_.back().get_id());
      EXPECT_TRUE(WaitForWaiting(combiner, alreadyQueued + i + 1))
          << "job " << i << " is not queued";
    }
  }
  ~QueuedJobs() { Join(); }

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
  std::vector<std::thread::id> Runners() {
    Join();
    return runners_;
  }
  int RanCount() {
    Join();
    return static_cast<int>(std::count(ran_.begin(), ran_.end(), true));
  }
  std::thread::id Submitter(int i) const { return ids_[i]; }

 private:
  std::mutex mutex_;
  std::vector<std::string> outcomes_;
  std::vector<std::thread::id> runners_;
  std::vector<bool> ran_;
  std::vector<int> order_;
  std::vector<std::thread::id> ids_;
  std::vector<std::thread> threads_;
};

std::vector<int> Sequence(int count) {
  std::vector<int> numbers(count);
  for (int i = 0; i < count; ++i) numbers[i] = i;
  return numbers;
}

TEST(SerialCombinerTest, JobsRunInOrderOfArrivalOnTheThreadThatFoundNoneRunning) {
  SerialCombiner combiner;
  BlockingJob first(combiner);
  QueuedJobs queued(combiner, 5);
  first.Release();
  EXPECT_EQ(queued.Order(), Sequence(5));
  EXPECT_EQ(queued.Outcomes(), std::vector<std::string>(5, "served"));
  EXPECT_EQ(first.Outcome(), "served");
  for (const std::thread::id& runner : queued.Runners()) EXPECT_EQ(runner, first.Runner());
  EXPECT_EQ(combiner.Waiting(), 0u);
}

TEST(SerialCombinerTest, AJobThatFindsNoneRunningRunsOnItsCallersThread) {
  SerialCombiner combiner;
  std::thread::id runner;
  combiner.Run([&] { runner = std::this_thread::get_id(); });
  EXPECT_EQ(runner, std::this_thread::get_id());
  EXPECT_EQ(combiner.Waiting(), 0u);
}

TEST(SerialCombinerTest, AfterABatchTheNextQueuedCallerTakesOverInOrder) {
  SerialCombiner combiner;
  const int batch = static_cast<int>(SerialCombiner::kMaxBatch);
  const int count = batch + 4;
  BlockingJob first(combiner);
  QueuedJobs queued(combiner, count);
  first.Release();
  EXPECT_EQ(queued.Order(), Sequence(count));
  const std::vector<std::thread::id> runners = queued.Runners();
  // The first caller runs its own job and one batch; the owner of the next job runs the rest.
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(runners[i], i < batch ? first.Runner() : queued.Submitter(batch)) << "job " << i;
  }
  EXPECT_EQ(first.Outcome(), "served");
}

TEST(SerialCombinerTest, AJobsExceptionReachesItsOwnCallerOnly) {
  SerialCombiner combiner;
  BlockingJob first(combiner, [] { throw std::runtime_error("first failed"); });
  std::thread::id failingRunner;
  auto failing = std::async(std::launch::async, [&] {
    try {
      combiner.Run([&] {
        failingRunner = std::this_thread::get_id();
        throw EConvertError("'x' is not a valid integer value");
      });
    } catch (const EConvertError& failure) {
      return std::string(failure.what());
    }
    return std::string("served");
  });
  ASSERT_TRUE(WaitForWaiting(combiner, 1));
  QueuedJobs queued(combiner, 3, 1);
  first.Release();
  EXPECT_EQ(first.Outcome(), "first failed");
  EXPECT_EQ(failing.get(), "'x' is not a valid integer value");
  EXPECT_EQ(failingRunner, first.Runner());  // thrown on the combiner's thread, caught here
  EXPECT_EQ(queued.Outcomes(), std::vector<std::string>(3, "served"));
}

TEST(SerialCombinerTest, ALockedDatabaseFailsTheJobsQueuedThenAndNoLaterOne) {
  SerialCombiner combiner;
  BlockingJob first(combiner, [] { throw EOraBusyError("database is locked"); });
  QueuedJobs queued(combiner, 3);
  first.Release();
  EXPECT_EQ(first.Outcome(), "database is locked");
  EXPECT_EQ(queued.Outcomes(), std::vector<std::string>(3, "database is locked"));
  EXPECT_EQ(queued.RanCount(), 0);

  // A job that arrives afterwards tries the database again.
  bool ran = false;
  EXPECT_NO_THROW(combiner.Run([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST(SerialCombinerTest, TheJobsFailedByALockedDatabaseCarryItsEngineCode) {
  constexpr int kSqliteBusy = 5;
  SerialCombiner combiner;
  BlockingJob first(combiner, [] { throw EOraBusyError("database is locked", kSqliteBusy); });
  auto queued = std::async(std::launch::async, [&] {
    try {
      combiner.Run([] {});
    } catch (const EOraBusyError& failure) {
      return failure.ResultCode();
    }
    return 0;
  });
  ASSERT_TRUE(WaitForWaiting(combiner, 1));
  first.Release();
  EXPECT_EQ(queued.get(), kSqliteBusy);
}

TEST(SerialCombinerTest, AQueuedJobsBusyFailureFailsOnlyTheJobsBehindIt) {
  SerialCombiner combiner;
  BlockingJob first(combiner);
  QueuedJobs before(combiner, 2);
  auto busy = std::async(std::launch::async, [&] {
    try {
      combiner.Run([] { throw EOraBusyError("database is locked"); });
    } catch (const EOraBusyError& failure) {
      return std::string(failure.what());
    }
    return std::string("served");
  });
  ASSERT_TRUE(WaitForWaiting(combiner, 3));
  QueuedJobs behind(combiner, 2, 3);
  first.Release();
  EXPECT_EQ(before.Outcomes(), std::vector<std::string>(2, "served"));
  EXPECT_EQ(before.RanCount(), 2);
  EXPECT_EQ(busy.get(), "database is locked");
  EXPECT_EQ(behind.Outcomes(), std::vector<std::string>(2, "database is locked"));
  EXPECT_EQ(behind.RanCount(), 0);
  EXPECT_EQ(first.Outcome(), "served");
}

TEST(SerialCombinerTest, AnOrdinaryFailurePassesNothingOn) {
  SerialCombiner combiner;
  BlockingJob first(combiner, [] { throw EOraError("no such table: probs"); });
  QueuedJobs queued(combiner, 3);
  first.Release();
  EXPECT_EQ(first.Outcome(), "no such table: probs");
  EXPECT_EQ(queued.Outcomes(), std::vector<std::string>(3, "served"));
  EXPECT_EQ(combiner.Waiting(), 0u);
}

// Many callers at once, with no job held: every job runs exactly once, never two at a time.
TEST(SerialCombinerTest, ManyCallersAtOnceRunEveryJobOnceAndNeverTwoAtATime) {
  SerialCombiner combiner;
  constexpr int kThreads = 8;
  constexpr int kJobsEach = 300;
  int running = 0;  // touched only inside jobs: a data race if two ever overlap
  int overlaps = 0;
  int total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kJobsEach; ++i) {
        combiner.Run([&] {
          if (++running != 1) ++overlaps;
          ++total;
          --running;
        });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(total, kThreads * kJobsEach);
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(combiner.Waiting(), 0u);
}

// Short and longer jobs mixed, some failing: every caller returns, with the result of its own
// job and an exception only from its own.
TEST(SerialCombinerTest, CallersOfShortAndLongJobsAllReturnWithTheirOwnResults) {
  SerialCombiner combiner;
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
        int result = -1;
        try {
          combiner.Run([&] {
            if (slow) std::this_thread::sleep_for(longJob);
            if (fails) throw std::runtime_error(std::to_string(expected));
            result = expected;
          });
          if (fails || result != expected) ++wrong[t];
        } catch (const std::runtime_error& error) {
          if (!fails || error.what() != std::to_string(expected)) ++wrong[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
  EXPECT_EQ(combiner.Waiting(), 0u);
}

}  // namespace
