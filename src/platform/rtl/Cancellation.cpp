/*
 * Cancel and Registration use the same token mutex, so an interrupt is either stored before Cancel
 * and called by it, or called at once by its constructor.
 */
#include "platform/rtl/Cancellation.h"

#include <utility>

void CancellationToken::Cancel() {
  MutexLock lock(mutex_);
  if (Cancelled()) return;
  // Setting the flag under the mutex before notifying means a WaitFor cannot miss the wake-up
  // between its check and its sleep.
  cancelled_.store(true, std::memory_order_release);
  changed_.notify_all();
  for (auto& [id, interrupt] : interrupts_) interrupt();
}

bool CancellationToken::WaitFor(std::chrono::milliseconds duration) {
  MutexLock lock(mutex_);
  return lock.WaitUntil(changed_, std::chrono::steady_clock::now() + duration,
                        [this] { return Cancelled(); });
}

CancellationToken::Registration::Registration(CancellationToken& token, Interrupt interrupt)
    : token_(token) {
  MutexLock lock(token_.mutex_);
  id_ = token_.nextId_++;
  if (token_.Cancelled()) {
    interrupt();
    return;
  }
  token_.interrupts_.emplace(id_, std::move(interrupt));
}

CancellationToken::Registration::~Registration() {
  MutexLock lock(token_.mutex_);
  token_.interrupts_.erase(id_);
}
