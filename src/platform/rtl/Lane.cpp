/*
 * Runs a lane's jobs one at a time on its thread: Post appends a ticketed entry and signals
 * changed_, Run takes each entry through NextLocked and runs it with a Turn current, and Close
 * empties the queue, cancels the token and joins the thread. FailQueued marks every ticket issued
 * so far as inheriting a failure.
 */
#include "platform/rtl/Lane.h"

#include <utility>

#include "platform/rtl/QueueTurn.h"

// The running job's turn: the lane's token, what it inherits, and the way back to the lane.
class Lane::Turn : public QueueTurn {
 public:
  Turn(Lane& lane, std::exception_ptr inherited) : lane_(lane), inherited_(std::move(inherited)) {}

  CancellationToken& Cancellation() override { return lane_.cancellation_; }
  std::exception_ptr InheritedFailure() const override { return inherited_; }
  void FailQueued(std::exception_ptr failure) override { lane_.FailQueued(std::move(failure)); }

 private:
  Lane& lane_;
  const std::exception_ptr inherited_;
};

Lane::Lane(std::string name) : name_(std::move(name)) {
  // The thread is started in the body, after every member is constructed, because Run uses them at
  // once.
  thread_ = std::thread([this] { Run(); });
}

Lane::~Lane() { Close(); }

bool Lane::Post(Job job) {
  {
    MutexLock lock(mutex_);
    if (closing_) return false;
    queue_.push_back(Entry{std::move(job), ++lastTicket_});
  }
  changed_.notify_one();
  return true;
}

void Lane::Close() {
  std::deque<Entry> dropped;
  {
    MutexLock lock(mutex_);
    if (closing_) return;
    closing_ = true;
    dropped.swap(queue_);
  }
  changed_.notify_one();
  cancellation_.Cancel();
  dropped.clear();  // outside the lock: a job's captures may close what they hold
  if (thread_.joinable()) thread_.join();
}

std::size_t Lane::Waiting() const {
  MutexLock lock(mutex_);
  return queue_.size();
}

void Lane::FailQueued(std::exception_ptr failure) {
  MutexLock lock(mutex_);
  failure_ = std::move(failure);
  // With tickets 1 to 5 posted and FailQueued called during job 2, jobs 3, 4 and 5 inherit the
  // failure, while a job 6 posted later does not.
  failedThrough_ = lastTicket_;
}

bool Lane::NextLocked(MutexLock& lock, Entry& next, std::exception_ptr& inherited) {
  while (!closing_ && queue_.empty()) lock.Wait(changed_);
  if (closing_) return false;
  next = std::move(queue_.front());
  queue_.pop_front();
  inherited = next.ticket <= failedThrough_ ? failure_ : nullptr;
  return true;
}

void Lane::Run() {
  for (;;) {
    Entry next;
    std::exception_ptr inherited;
    {
      MutexLock lock(mutex_);
      // The lock ends before the job runs, so a job can Post to its own lane.
      if (!NextLocked(lock, next, inherited)) return;
    }
    Turn turn(*this, std::move(inherited));
    const ScopedQueueTurn current(turn);
    try {
      next.job();
    } catch (...) {
      // A job reports its own failures; the lane goes on.
    }
  }
}
