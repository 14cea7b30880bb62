#include "platform/db/BusyWait.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

#include "platform/rtl/QueueTurn.h"

namespace {

using Clock = std::chrono::steady_clock;

// When the current wait for a lock began: the engine calls the handler with count 0 first.
thread_local Clock::time_point busySince;

// Short sleeps first, as a writer's transaction is mostly short, then kBusyStep.
std::chrono::milliseconds SleepFor(int count) {
  static constexpr std::chrono::milliseconds kFirstSleeps[] = {
      std::chrono::milliseconds(1), std::chrono::milliseconds(2), std::chrono::milliseconds(5),
      std::chrono::milliseconds(10), std::chrono::milliseconds(20)};
  constexpr int kFirst = static_cast<int>(std::size(kFirstSleeps));
  return count < kFirst ? kFirstSleeps[count] : kBusyStep;
}

// The engine's busy handler: nonzero to try again, 0 to fail the statement as busy.
int OnBusy(void*, int count) {
  const Clock::time_point now = Clock::now();
  if (count == 0) busySince = now;
  const auto left =
      kBusyTimeout - std::chrono::duration_cast<std::chrono::milliseconds>(now - busySince);
  if (left <= std::chrono::milliseconds::zero()) return 0;
  const std::chrono::milliseconds sleep = std::min(SleepFor(count), left);
  CancellationToken* token = CurrentCancellation();
  if (token == nullptr) {
    std::this_thread::sleep_for(sleep);
    return 1;
  }
  return token->WaitFor(sleep) ? 0 : 1;
}

}  // namespace

void InstallBusyWait(sqlite3* db) { sqlite3_busy_handler(db, OnBusy, nullptr); }

InterruptOnCancel::InterruptOnCancel(sqlite3* db) {
  CancellationToken* token = CurrentCancellation();
  if (token != nullptr) registration_.emplace(*token, [db] { sqlite3_interrupt(db); });
}
