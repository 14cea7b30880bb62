#include "data/SerialCombiner.h"

#include <sched.h>

#include <thread>

#include "platform/db/EngineErrors.h"

// One submitted job. Shared by its caller and the threads that run it or wake its owner, so
// they may wake the owner after letting go of the lock even when the owner has already
// returned. Every field but the job is guarded by the combiner's mutex, except failure, which
// the running combiner writes before it marks the node done (the owner reads it only after
// seeing that, under the mutex).
struct SerialCombiner::Node {
  enum class State { kQueued, kCombine, kDone };

  explicit Node(const Job& work) : job(work) {}

  const Job& job;  // lives in the caller's Run, which returns only once the job has run
  State state = State::kQueued;
  bool passesWakingOn = false;  // the owner was handed the waking (see PassWakingOn)
  bool left = false;            // the owner has returned from Run
  std::exception_ptr failure;
  std::condition_variable changed;  // signalled when state leaves kQueued
};

namespace {

// A short pause while spinning, telling the processor that this thread waits.
void PauseBriefly() {
  for (int i = 0; i < 32; ++i) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
  }
}

}  // namespace

void SerialCombiner::Run(const Job& job) {
  const auto node = std::make_shared<Node>(job);
  NodePtr wake;
  std::unique_lock lock(mutex_);
  queue_.push_back(node);
  if (combining_) {
    node->changed.wait(lock, [&] { return node->state != Node::State::kQueued; });
  } else {
    combining_ = true;
    node->state = Node::State::kCombine;
  }
  if (node->state == Node::State::kCombine) wake = Combine(lock);
  if (node->passesWakingOn) wake = PassWakingOn(lock);
  node->left = true;
  // Taken out of the node, which another thread may free last: the exception then ends here.
  const std::exception_ptr failure = std::move(node->failure);
  lock.unlock();
  if (wake) wake->changed.notify_one();
  if (failure) std::rethrow_exception(failure);
}

bool SerialCombiner::HasSpareCpus() {
  constexpr int kEnoughCpus = 4;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return CPU_COUNT(&allowed) >= kEnoughCpus;
  }
  return std::thread::hardware_concurrency() >= kEnoughCpus;
}

std::uint64_t SerialCombiner::Waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

SerialCombiner::NodePtr SerialCombiner::Combine(std::unique_lock<std::mutex>& lock) {
  // The head is the caller's own job: a combiner starts on an empty queue or is handed the role
  // as the owner of the head. Its owner is awake, so it needs no waking.
  const NodePtr own = queue_.front();
  NodePtr wake;
  for (std::size_t ran = 0; ran <= kMaxBatch && !queue_.empty(); ++ran) {
    NodePtr node = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // The owner of the job before is woken outside the lock, so that it does not wake only to
    // wait for the lock, and before this job runs, so that it does not wait for this job.
    if (wake) wake->changed.notify_one();
    const Clock::time_point started = Clock::now();
    const std::optional<std::string> busy = RunJob(*node);
    const Clock::duration took = Clock::now() - started;
    lock.lock();
    if (node == own) {
      node->state = Node::State::kDone;
      wake = nullptr;
    } else {
      wake = Finish(std::move(node), took);
    }
    if (busy) FailQueued(*busy);
  }
  if (queue_.empty()) {
    combining_ = false;
    events_.fetch_add(1, std::memory_order_relaxed);
    return wake;
  }
  const NodePtr& next = queue_.front();
  next->state = Node::State::kCombine;
  next->changed.notify_one();
  return wake;
}

SerialCombiner::NodePtr SerialCombiner::Finish(NodePtr node, Clock::duration ran) {
  node->state = Node::State::kDone;
  if (wakingPassed_) {
    unwoken_.push_back(std::move(node));
    events_.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  // The owner woken now passes the waking on, if jobs are short enough to wait for.
  if (ownersPassWaking_ && ran < kWakerPatience) {
    wakingPassed_ = true;
    node->passesWakingOn = true;
  }
  return node;
}

SerialCombiner::NodePtr SerialCombiner::PassWakingOn(std::unique_lock<std::mutex>& lock) {
  const Clock::time_point deadline = Clock::now() + kWakerPatience;
  while (unwoken_.empty() && combining_ && Clock::now() < deadline) {
    // Spins without the lock, which the combiner takes between two jobs.
    const std::uint64_t seen = events_.load(std::memory_order_relaxed);
    lock.unlock();
    while (events_.load(std::memory_order_relaxed) == seen && Clock::now() < deadline) {
      PauseBriefly();
    }
    lock.lock();
  }
  std::deque<NodePtr> done;
  done.swap(unwoken_);
  // The role goes with the last wake, to an owner still waiting (one woken by chance may have
  // returned already); with none, the combiner wakes owners itself again.
  NodePtr successor;
  for (auto it = done.rbegin(); it != done.rend() && !successor; ++it) {
    if (!(*it)->left) successor = *it;
  }
  if (successor) {
    successor->passesWakingOn = true;
  } else {
    wakingPassed_ = false;
  }
  if (done.size() > 1) {
    lock.unlock();
    for (const NodePtr& node : done) {
      if (node != successor) node->changed.notify_one();
    }
    lock.lock();
  }
  return successor;
}

std::optional<std::string> SerialCombiner::RunJob(Node& node) {
  try {
    node.job();
  } catch (const EOraBusyError& failure) {
    node.failure = std::current_exception();
    return std::string(failure.what());
  } catch (...) {
    node.failure = std::current_exception();
  }
  return std::nullopt;
}

void SerialCombiner::FailQueued(const std::string& message) {
  for (const NodePtr& node : queue_) {
    node->failure = std::make_exception_ptr(EOraBusyError(message));
    node->state = Node::State::kDone;
    node->changed.notify_one();
  }
  queue_.clear();
}
