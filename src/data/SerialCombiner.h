#pragma once
// Runs the jobs of many callers one at a time, in order of arrival.
//
// A caller submits a job and blocks until it has run. A caller that finds no job running leads:
// it runs its own job on its own thread, with no hand-off to another thread, and then the jobs
// queued behind it meanwhile, waking each owner as its job is done; consecutive jobs so run
// back to back on one warm thread. After its own job and kMaxBatch more it hands the lead to the
// owner of the next queued job, so that its own caller is not kept waiting under sustained load.
//
// A job's exception passes to its owner. A job that fails on a database locked by a writer
// (EOraBusyError) fails every job queued at that moment with that failure's message and engine
// code, without running them: each would otherwise wait out the database's busy timeout in turn.
// Jobs submitted later run normally.
//
// Thread safety: Run may be called from any number of threads. A job must not call Run on the
// combiner that runs it (it would wait for itself). The combiner must outlive every Run call.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class SerialCombiner {
 public:
  using Job = std::function<void()>;

  // Jobs a leader runs after its own before it hands the lead over.
  static constexpr std::size_t kMaxBatch = 64;

  SerialCombiner() = default;
  SerialCombiner(const SerialCombiner&) = delete;
  SerialCombiner& operator=(const SerialCombiner&) = delete;

  // Runs job after every job submitted before it and returns once it has run; rethrows what the
  // job threw. Throws EOraBusyError without running the job when an earlier job failed on a
  // locked database while this one was queued. The job may run on another caller's thread; it
  // captures its own inputs and outputs, which stay alive because this call blocks.
  void Run(const Job& job);

  // How many jobs are queued and not yet started (for diagnostics and tests).
  std::uint64_t Waiting() const;

 private:
  struct Waiter;
  using WaiterPtr = std::shared_ptr<Waiter>;

  // Runs the queue from its head, the caller's own job, for at most one batch, then hands the
  // lead to the next queued owner or ends leading. REQUIRES: lock holds mutex_ and the caller
  // leads; returns with it held. Returns the waiter of the last job run whose owner still
  // needs waking, which the caller wakes once it has let go of the lock (or null).
  WaiterPtr LeadLocked(std::unique_lock<std::mutex>& lock);
  // Fails every queued job with busy's message and code (busy is an EOraBusyError) and wakes its
  // owner.
  // REQUIRES: mutex_ held.
  void FailQueuedLocked(const std::exception_ptr& busy);

  mutable std::mutex mutex_;
  std::deque<WaiterPtr> queue_;  // jobs not yet started, in order of arrival; guarded by mutex_
  bool leading_ = false;         // a caller is running jobs; guarded by mutex_
};
