// The worker pool: jobs run on its threads, as many at once as it has threads, every posted job
// runs before Join returns, and a failing job does not end its worker.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

#include "platform/rest/WorkerPool.h"

namespace {

using namespace std::chrono_literals;

TEST(WorkerPoolTest, RunsAsManyJobsAtOnceAsItHasThreadsAndEveryJobBeforeJoinReturns) {
  constexpr int kThreads = 3;
  constexpr int kJobs = 20;
  WorkerPool pool(kThreads);
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int mostAtOnce = 0;
  bool released = false;
  std::atomic<int> done{0};
  for (int i = 0; i < kJobs; ++i) {
    pool.Post([&] {
      std::unique_lock lock(mutex);
      mostAtOnce = std::max(mostAtOnce, ++running);
      changed.notify_all();
      changed.wait_for(lock, 10s, [&] { return released; });
      --running;
      ++done;
    });
  }
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return running == kThreads; }));
    released = true;
    changed.notify_all();
  }
  pool.Join();
  EXPECT_EQ(done.load(), kJobs);
  EXPECT_EQ(mostAtOnce, kThreads);
}

TEST(WorkerPoolTest, AJobsExceptionLeavesTheWorkerRunning) {
  WorkerPool pool(1);
  pool.Post([] { throw std::runtime_error("job failed"); });
  std::promise<void> ran;
  pool.Post([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
}

}  // namespace
