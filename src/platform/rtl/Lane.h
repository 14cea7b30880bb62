#pragma once
// A lane: a queue of jobs that run one at a time, in order of arrival, on a thread of the
// lane's own (as an Asio strand runs its handlers, but with a thread that nothing else uses).
// A job waiting for its turn costs a queue entry, never a thread; what it must do when its turn
// comes (send a reply, say) it does itself at the end of its turn.
//
// Each job runs with its turn current on the lane's thread (QueueTurn.h): the lane's
// cancellation token, and the failure that an earlier job reported for every job queued at
// that moment (FailQueued), which such a job inherits.
//
// Closing drops the jobs that have not started (unrun: their captures are destroyed), cancels
// the running one's turn (its busy waits give up, its statement is interrupted) and waits for
// it to end. A lane never opens again.
//
// Bounds: the queue holds at most one job per request in flight; callers bound those (one per
// open connection).
//
// Thread safety: Post, Close and Waiting may be called from any thread; a job may Post, but must
// not Close its own lane (Close waits for the running job).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "platform/rtl/Cancellation.h"
#include "platform/rtl/Mutex.h"

class Lane {
 public:
  // A job's exception is discarded: a job reports its own failures.
  using Job = std::function<void()>;

  // Starts the lane's thread.
  explicit Lane(std::string name);
  // Close.
  ~Lane();
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  const std::string& Name() const { return name_; }

  // Queues job behind every job posted before it; false, and job is dropped, once the lane is
  // closing.
  bool Post(Job job) EXCLUDES(mutex_);
  // Drops the jobs not started, cancels the running job's turn and waits until it has ended.
  // Later calls do nothing.
  void Close() EXCLUDES(mutex_);
  // Jobs queued and not started.
  std::size_t Waiting() const EXCLUDES(mutex_);

 private:
  struct Entry {
    Job job;
    std::uint64_t ticket = 0;  // order of arrival, from 1
  };
  class Turn;

  void Run() EXCLUDES(mutex_);
  // Waits for the next job; false when the lane is closing. REQUIRES: lock holds mutex_.
  bool NextLocked(MutexLock& lock, Entry& next, std::exception_ptr& inherited) REQUIRES(mutex_);
  void FailQueued(std::exception_ptr failure) EXCLUDES(mutex_);

  const std::string name_;
  mutable Mutex mutex_;
  std::condition_variable changed_;  // a job arrived or closing began
  std::deque<Entry> queue_ GUARDED_BY(mutex_);
  std::uint64_t lastTicket_ GUARDED_BY(mutex_) = 0;
  // A job whose ticket is at most failedThrough_ was queued when failure_ was reported, and
  // inherits it when it starts.
  std::uint64_t failedThrough_ GUARDED_BY(mutex_) = 0;
  std::exception_ptr failure_ GUARDED_BY(mutex_);
  bool closing_ GUARDED_BY(mutex_) = false;
  CancellationToken cancellation_;  // cancelled by Close
  std::thread thread_;              // started last, joined by Close
};
