#pragma once
// SIGINT, SIGTERM and SIGHUP end the program at any moment of the run. main blocks them before
// any thread starts, so every thread inherits the mask and none is ever interrupted by them; one
// thread of TTerminationSignals takes them with sigwait. No handler runs inside an interrupted
// thread, and a thread stuck in a blocking call (an open, a read, a database's busy wait)
// cannot keep the program from ending.
//
// While no action is forwarded to (the start-up, and the end of the run after the event loop),
// a signal ends the process at once; while one is (the event loop runs), a signal runs that
// action, which closes the program in order.

#include <signal.h>

#include <functional>
#include <thread>

#include "platform/rtl/Mutex.h"

// SIGINT, SIGTERM and SIGHUP.
sigset_t TerminationSignalSet();

// Blocks the termination signals in the calling thread; threads started later inherit the mask.
// Call at the start of main, before any thread exists (a thread started earlier could take a
// signal with its default action, which ends the process without any clean-up).
void BlockTerminationSignals();

class TTerminationSignals {
 public:
  // Exit code of a run that a signal ended before the event loop ran.
  static constexpr int kEndedAtOnceExitCode = 0;

  // Starts the signal thread; the termination signals must be blocked in every thread
  // (BlockTerminationSignals). A signal that comes while no action is forwarded to runs
  // beforeExit on the signal thread and then ends the process with kEndedAtOnceExitCode at once
  // (_exit: no destructor runs, since other threads may be stuck). beforeExit must not wait for
  // other threads. Throws std::system_error when the thread cannot be started.
  explicit TTerminationSignals(std::function<void()> beforeExit);
  // Ends the signal thread (waking it with a signal sent to it alone) and waits for it. A signal
  // that comes meanwhile may be dropped: the program is ending anyway.
  ~TTerminationSignals();
  TTerminationSignals(const TTerminationSignals&) = delete;
  TTerminationSignals& operator=(const TTerminationSignals&) = delete;

  // From now on each signal runs action on the signal thread instead of ending the process.
  // action must only hand the work on (queue it to another thread) and return: it runs under
  // this object's lock, so once StopForwarding has returned it no longer runs. Any thread.
  void Forward(std::function<void()> action) EXCLUDES(mutex_);
  // From now on a signal ends the process at once again. Any thread.
  void StopForwarding() EXCLUDES(mutex_);

 private:
  void Run(sigset_t waitedFor) EXCLUDES(mutex_);

  const std::function<void()> beforeExit_;
  Mutex mutex_;
  std::function<void()> action_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::thread thread_;
};
