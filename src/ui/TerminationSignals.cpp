#include "ui/TerminationSignals.h"

#include <pthread.h>
#include <unistd.h>

sigset_t TerminationSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void BlockTerminationSignals() {
  const sigset_t set = TerminationSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TTerminationSignals::TTerminationSignals(std::function<void()> beforeExit)
    : beforeExit_(std::move(beforeExit)) {
  // The thread starts with the signals blocked, whatever the caller's mask (sigwait takes only
  // blocked signals, and the stopping signal must never meet its default action).
  const sigset_t waitedFor = TerminationSignalSet();
  sigset_t callerMask;
  pthread_sigmask(SIG_BLOCK, &waitedFor, &callerMask);
  try {
    thread_ = std::thread([this, waitedFor] { Run(waitedFor); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
}

TTerminationSignals::~TTerminationSignals() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  // Sent to the signal thread alone: it takes it from its sigwait, sees stopping_ and ends.
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
}

void TTerminationSignals::Forward(std::function<void()> action) {
  MutexLock lock(mutex_);
  action_ = std::move(action);
}

void TTerminationSignals::StopForwarding() {
  MutexLock lock(mutex_);
  action_ = nullptr;
}

void TTerminationSignals::Run(sigset_t waitedFor) {
  for (;;) {
    int signal = 0;
    if (sigwait(&waitedFor, &signal) != 0) continue;
    MutexLock lock(mutex_);
    if (stopping_) return;
    if (action_) {
      action_();
      continue;
    }
    if (beforeExit_) beforeExit_();
    _exit(kEndedAtOnceExitCode);
  }
}
