// SIGINT and SIGTERM reach the window's thread as an ordinary action, once the event loop runs.

#include <gtest/gtest.h>

#include <csignal>

#include "UiTestSupport.h"
#include "ui/TerminationSignals.h"

namespace {

class TerminationSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminationSignalsTest, SignalRunsTheActionOnTheEventLoop) {
  int calls = 0;
  TTerminationSignals watcher([&calls] { ++calls; });
  ASSERT_EQ(std::raise(GetParam()), 0);
  EXPECT_EQ(calls, 0);  // nothing runs inside the signal handler itself
  EXPECT_TRUE(ProcessEventsUntil([&calls] { return calls > 0; }));
  EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalsTest, ::testing::Values(SIGINT, SIGTERM));

TEST(TerminationSignals, TwoSignalsBeforeTheLoopRunsGiveAtLeastOneAction) {
  int calls = 0;
  TTerminationSignals watcher([&calls] { ++calls; });
  std::raise(SIGTERM);
  std::raise(SIGTERM);
  EXPECT_TRUE(ProcessEventsUntil([&calls] { return calls > 0; }));
}

}  // namespace
