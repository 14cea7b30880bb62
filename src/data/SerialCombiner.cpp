#include "data/SerialCombiner.h"

#include <string>

#include "platform/db/EngineErrors.h"

// One submitted job and its owner's wait. Shared by the owner and the leader, so that the leader
// may wake the owner after letting go of the lock even when the owner has returned already.
// leads, done and failure are guarded by the combiner's mutex; the leader writes failure while
// it runs the job without the lock, and the owner reads it only after seeing done.
struct SerialCombiner::Waiter {
  explicit Waiter(const Job& work) : job(work) {}

  const Job& job;      // lives in the owner's Run, which returns only once the job has run
  bool leads = false;  // the owner runs the queue (its job is the head)
  bool done = false;   // the job ran or was failed without running
  std::exception_ptr failure;
  std::condition_variable changed;  // signalled when leads or done becomes true
};

namespace {

// Runs the job and returns its exception (null when it returned normally).
std::exception_ptr RunCatching(const SerialCombiner::Job& job) {
  try {
    job();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

bool IsBusyFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EOraBusyError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void SerialCombiner::Run(const Job& job) {
  const auto self = std::make_shared<Waiter>(job);
  std::unique_lock lock(mutex_);
  queue_.push_back(self);
  if (leading_) {
    self->changed.wait(lock, [&] { return self->leads || self->done; });
  } else {
    leading_ = true;
    self->leads = true;
  }
  WaiterPtr wake;
  if (!self->done) wake = LeadLocked(lock);
  const std::exception_ptr failure = std::move(self->failure);
  lock.unlock();
  if (wake) wake->changed.notify_one();
  if (failure) std::rethrow_exception(failure);
}

std::uint64_t SerialCombiner::Waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

SerialCombiner::WaiterPtr SerialCombiner::LeadLocked(std::unique_lock<std::mutex>& lock) {
  WaiterPtr wake;
  for (std::size_t ran = 0; ran <= kMaxBatch && !queue_.empty(); ++ran) {
    const WaiterPtr next = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // The owner of the job before wakes outside the lock (so it does not wake only to wait for
    // it) and before this job runs (so it does not wait for this job).
    if (wake) wake->changed.notify_one();
    std::exception_ptr failure = RunCatching(next->job);
    const bool busy = failure && IsBusyFailure(failure);
    lock.lock();
    next->failure = std::move(failure);
    next->done = true;
    wake = next->leads ? nullptr : next;  // the leader's own job needs no waking
    if (busy) FailQueuedLocked(next->failure);
  }
  if (queue_.empty()) {
    leading_ = false;
  } else {
    queue_.front()->leads = true;
    queue_.front()->changed.notify_one();
  }
  return wake;
}

void SerialCombiner::FailQueuedLocked(const std::exception_ptr& busy) {
  for (const WaiterPtr& waiter : queue_) {
    try {
      std::rethrow_exception(busy);
    } catch (const EOraBusyError& failure) {
      // A failure of its own for each owner: a copy would share the message's buffer, whose
      // reference count the owners' threads would then change at once.
      waiter->failure =
          std::make_exception_ptr(EOraBusyError(std::string(failure.what()), failure.ResultCode()));
    }
    waiter->done = true;
    waiter->changed.notify_one();
  }
  queue_.clear();
}
