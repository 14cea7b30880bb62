#pragma once
// Runs the jobs of many callers one at a time, in order of arrival, mostly on one warm thread.
//
// A caller submits a job and blocks until it has run. A caller that finds no job running becomes
// the combiner: it runs its own job and then the jobs queued behind it on its own thread, so
// consecutive jobs find the CPU's caches warm. So that the combiner's own caller is not kept
// waiting under sustained load, it stops after a bounded batch and hands the role to the owner
// of the next queued job (waking just that one).
//
// Waking a blocked owner costs a system call that, on a virtual machine, takes a good part of a
// short job's time. So the combiner does not wake the owners of a run of short jobs itself: it
// wakes the first one, which passes the waking on: it waits briefly (spinning) for the next job
// to finish, wakes that job's owner, and leaves; that owner does the same. One owner at a time
// waits so, for at most kWakerPatience; after a job that ran longer, or when no owner waits, the
// combiner wakes the owner itself. The waiting owner keeps a CPU busy, so owners pass the waking
// on only where the process has CPUs to spare (HasSpareCpus).
//
// A job's exception passes to its owner. A job that fails on a database locked by a writer
// (EOraBusyError) fails every job queued at that moment with the same message, without running
// them: each would otherwise wait out the database's busy timeout in turn. Jobs submitted later
// run normally.
//
// Thread safety: Run may be called from any number of threads. A job must not call Run on the
// combiner that runs it (it would wait for itself). The combiner must outlive every Run call.

#include <atomic>
#include <chrono>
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
  // How long an owner passing the waking on waits for the next job to finish; jobs that run
  // longer are not worth the wait, and their owners are woken by the combiner.
  static constexpr std::chrono::microseconds kWakerPatience{200};

  // ownersPassWaking: whether the owners of short jobs wake one another (see above).
  explicit SerialCombiner(bool ownersPassWaking = HasSpareCpus())
      : ownersPassWaking_(ownersPassWaking) {}
  SerialCombiner(const SerialCombiner&) = delete;
  SerialCombiner& operator=(const SerialCombiner&) = delete;

  // Runs job after every job submitted before it and returns once it has run; rethrows what the
  // job threw. Throws EOraBusyError without running the job when an earlier job failed on a
  // locked database while this one was queued. The job may run on another caller's thread; it
  // captures its own inputs and outputs, which stay alive because this call blocks.
  void Run(const Job& job);

  // How many jobs are queued and not yet started (for diagnostics and tests).
  std::uint64_t Waiting() const;

  // True where the process may run on at least four CPUs: an owner waiting to pass the waking
  // on then takes a CPU that the combiner and the server's other threads do not need.
  static bool HasSpareCpus();

 private:
  struct Node;
  using NodePtr = std::shared_ptr<Node>;
  using Clock = std::chrono::steady_clock;

  // Runs the queue from its head (the caller's own job) for at most one batch, then hands over
  // or ends the combining. Called with the lock held; returns with it held, and with the node
  // whose owner the caller wakes once it has let go of the lock (or null).
  NodePtr Combine(std::unique_lock<std::mutex>& lock);
  // Runs node's job (without the lock) and keeps its exception in the node; the failure's
  // message when the job failed on a locked database.
  static std::optional<std::string> RunJob(Node& node);
  // Marks another caller's job done and settles who wakes its owner: returns the node when the
  // combiner must wake it, null when the owner passing the waking on will. Lock held.
  NodePtr Finish(NodePtr node, Clock::duration ran);
  // The part of an owner that was handed the waking: waits up to kWakerPatience for jobs to
  // finish and returns the last of them (carrying the role on), having woken the others; null
  // when none finished. Called and returns with the lock held.
  NodePtr PassWakingOn(std::unique_lock<std::mutex>& lock);
  // Fails every queued job with a busy failure of message.
  void FailQueued(const std::string& message);

  const bool ownersPassWaking_;
  mutable std::mutex mutex_;
  std::deque<NodePtr> queue_;    // shared with each node's caller
  bool combining_ = false;       // a caller is running jobs
  std::deque<NodePtr> unwoken_;  // done, their owners left to the owner passing the waking on
  bool wakingPassed_ = false;    // an owner has been handed the waking and not given it up
  // Counts the changes that end a wait for waking (a job left unwoken, the combining ended);
  // changed under the mutex, read without it while spinning.
  std::atomic<std::uint64_t> events_{0};
};
