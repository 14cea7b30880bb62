// SIGINT, SIGTERM and SIGHUP reach the signal thread (not a handler inside an interrupted
// thread) and run the forwarded action there; the thread ends cleanly with its object. (That a
// signal without a forwarded action ends the process at once is shown on the program itself,
// in tests/program.)

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ui/TerminationSignals.h"

namespace {

using namespace std::chrono_literals;

// Counts the forwarded actions and the threads they ran on.
class Actions {
 public:
  void Record() {
    std::lock_guard lock(mutex_);
    ++count_;
    thread_ = std::this_thread::get_id();
    changed_.notify_all();
  }
  bool WaitFor(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return count_ >= count; });
  }
  int Count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  std::thread::id Thread() {
    std::lock_guard lock(mutex_);
    return thread_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
  std::thread::id thread_;
};

// The process-wide signal, as kill or a terminal sends it (raise would send it to this thread,
// which blocks it).
void SendToProcess(int signal) { ASSERT_EQ(::kill(::getpid(), signal), 0); }

class TerminationSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminationSignalsTest, EachSignalRunsTheForwardedActionOnTheSignalThread) {
  Actions actions;
  TTerminationSignals watcher([] { ADD_FAILURE() << "ended at once while forwarding"; });
  watcher.Forward([&actions] { actions.Record(); });
  SendToProcess(GetParam());
  ASSERT_TRUE(actions.WaitFor(1));
  EXPECT_NE(actions.Thread(), std::this_thread::get_id());
  SendToProcess(GetParam());
  EXPECT_TRUE(actions.WaitFor(2));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalsTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP));

TEST(TerminationSignals, TheThreadEndsWithItsObjectAndTakesNoSignalAfterwards) {
  for (int i = 0; i < 20; ++i) {
    TTerminationSignals watcher([] { ADD_FAILURE() << "ended at once"; });
  }
  // No signal of the stopping is left pending for a later object.
  Actions actions;
  TTerminationSignals watcher([] { ADD_FAILURE() << "ended at once"; });
  watcher.Forward([&actions] { actions.Record(); });
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(actions.Count(), 0);
}

}  // namespace
