#pragma once
// Runs the jobs of many callers one at a time, in order of arrival, mostly on one warm thread.
//
// A caller submits a job and blocks until it has run. A caller that finds no job running becomes
// the combiner: it runs its own job and then the jobs queued behind it on its own thread, waking
// each job's owner as that job completes (outside its lock). Waking a waiter is then off the path from one job to
// the next, and consecutive jobs find the CPU's caches warm. So that the combiner's own caller is
// not kept waiting under sustained load, it stops after a bounded batch and hands the role to the
// owner of the next queued job (waking just that one).
//
// A job's exception passes to its owner. A job that fails on a database locked by a writer
// (EOraBusyError) fails every job queued at that moment with the same message, without running
// them: each would otherwise wait out the database's busy timeout in turn. Jobs submitted later
// run normally.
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
#include <optional>
#include <string>

class SerialCombiner {
 public:
  using Job = std::function<void()>;

  // Jobs a combiner runs after its own before it hands the role over.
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
  struct Node;

  // Runs the queue from its head (the caller's own job) for at most one batch, then hands over
  // or ends the combining. Called with the lock held; returns with it held, and with the node
  // of the last job run, whose owner the caller wakes once it has let go of the lock.
  std::shared_ptr<Node> Combine(std::unique_lock<std::mutex>& lock);
  // Runs node's job (without the lock) and keeps its exception in the node; the failure's
  // message when the job failed on a locked database.
  static std::optional<std::string> RunJob(Node& node);
  // Fails every queued job with a busy failure of message.
  void FailQueued(const std::string& message);

  mutable std::mutex mutex_;
  std::deque<std::shared_ptr<Node>> queue_;  // shared with each node's caller
  bool combining_ = false;   // a caller is running jobs
};
