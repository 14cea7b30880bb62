#pragma once
// A cancellation flag that waits and running operations can watch: Cancel sets it once and for
// all, wakes every WaitFor at once and calls every registered interrupt (so a running database
// statement stops at its next step).
//
// Thread safety: every member may be called from any thread. An interrupt is called with the
// token's mutex held: it must be short and must not use the token.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>

#include "platform/rtl/Mutex.h"

class CancellationToken {
 public:
  using Interrupt = std::function<void()>;

  CancellationToken() = default;
  CancellationToken(const CancellationToken&) = delete;
  CancellationToken& operator=(const CancellationToken&) = delete;

  // Sets the flag, wakes the waits and calls the registered interrupts; later calls do nothing.
  void Cancel() EXCLUDES(mutex_);
  bool Cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // Sleeps for duration or until Cancel, whichever comes first; true when cancelled.
  bool WaitFor(std::chrono::milliseconds duration) EXCLUDES(mutex_);

  // Calls an interrupt on Cancel for as long as it lives; when the token is cancelled already
  // the interrupt is called at once. Once the destructor has returned, the interrupt is never
  // called again, so it may refer to what lives only as long as the registration.
  class Registration {
   public:
    Registration(CancellationToken& token, Interrupt interrupt);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

   private:
    CancellationToken& token_;
    std::uint64_t id_;
  };

 private:
  std::atomic<bool> cancelled_{false};  // written under mutex_
  Mutex mutex_;
  std::condition_variable changed_;  // signalled by Cancel
  std::map<std::uint64_t, Interrupt> interrupts_ GUARDED_BY(mutex_);
  std::uint64_t nextId_ GUARDED_BY(mutex_) = 0;
};
