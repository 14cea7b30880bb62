#include "data/SerialCombiner.h"

#include "platform/db/EngineErrors.h"

// One submitted job. Shared by its caller and the combiner that runs it, so the combiner may
// wake the caller after letting go of the lock even when the caller has already returned.
// Every field but the job is guarded by the combiner's mutex, except failure, which the running
// combiner writes before it marks the node done (the owner reads it only after seeing that,
// under the mutex).
struct SerialCombiner::Node {
  enum class State { kQueued, kCombine, kDone };

  explicit Node(const Job& work) : job(work) {}

  const Job& job;  // lives in the caller's Run, which returns only once the job has run
  State state = State::kQueued;
  std::exception_ptr failure;
  std::condition_variable changed;  // signalled when state leaves kQueued
};

void SerialCombiner::Run(const Job& job) {
  const auto node = std::make_shared<Node>(job);
  std::shared_ptr<Node> lastDone;
  std::unique_lock lock(mutex_);
  queue_.push_back(node);
  if (combining_) {
    node->changed.wait(lock, [&] { return node->state != Node::State::kQueued; });
  } else {
    combining_ = true;
    node->state = Node::State::kCombine;
  }
  if (node->state == Node::State::kCombine) lastDone = Combine(lock);
  lock.unlock();
  if (lastDone) lastDone->changed.notify_one();
  if (node->failure) std::rethrow_exception(node->failure);
}

std::uint64_t SerialCombiner::Waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::shared_ptr<SerialCombiner::Node> SerialCombiner::Combine(std::unique_lock<std::mutex>& lock) {
  // The head is the caller's own job: a combiner starts on an empty queue or is handed the role
  // as the owner of the head.
  std::shared_ptr<Node> done;
  for (std::size_t ran = 0; ran <= kMaxBatch && !queue_.empty(); ++ran) {
    std::shared_ptr<Node> node = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // The owner of the job before is woken outside the lock, so that it does not wake only to
    // wait for the lock, and before this job runs, so that it does not wait for this job.
    if (done) done->changed.notify_one();
    const std::optional<std::string> busy = RunJob(*node);
    lock.lock();
    node->state = Node::State::kDone;
    done = std::move(node);
    if (busy) FailQueued(*busy);
  }
  if (queue_.empty()) {
    combining_ = false;
    return done;
  }
  const std::shared_ptr<Node>& next = queue_.front();
  next->state = Node::State::kCombine;
  next->changed.notify_one();
  return done;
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
  for (const std::shared_ptr<Node>& node : queue_) {
    node->failure = std::make_exception_ptr(EOraBusyError(message));
    node->state = Node::State::kDone;
    node->changed.notify_one();
  }
  queue_.clear();
}
