#include "data/SerialCombiner.h"

#include "platform/db/EngineErrors.h"

// One submitted job, on its caller's stack for the whole of Run. Every field but the job is
// guarded by the combiner's mutex, except failure, which the running combiner writes before it
// marks the node done (the owner reads it only after seeing that, under the mutex).
struct SerialCombiner::Node {
  enum class State { kQueued, kCombine, kDone };

  explicit Node(const Job& work) : job(work) {}

  const Job& job;
  State state = State::kQueued;
  std::exception_ptr failure;
  std::condition_variable changed;  // signalled when state leaves kQueued
};

void SerialCombiner::Run(const Job& job) {
  Node node(job);
  std::unique_lock lock(mutex_);
  queue_.push_back(&node);
  if (combining_) {
    node.changed.wait(lock, [&] { return node.state != Node::State::kQueued; });
  } else {
    combining_ = true;
    node.state = Node::State::kCombine;
  }
  if (node.state == Node::State::kCombine) Combine(lock);
  lock.unlock();
  if (node.failure) std::rethrow_exception(node.failure);
}

std::uint64_t SerialCombiner::Waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void SerialCombiner::Combine(std::unique_lock<std::mutex>& lock) {
  // The head is the caller's own job: a combiner starts on an empty queue or is handed the role
  // as the owner of the head.
  for (std::size_t ran = 0; ran <= kMaxBatch && !queue_.empty(); ++ran) {
    Node* node = queue_.front();
    queue_.pop_front();
    const std::optional<std::string> busy = RunJob(*node, lock);
    node->state = Node::State::kDone;
    node->changed.notify_one();
    if (busy) FailQueued(*busy);
  }
  if (queue_.empty()) {
    combining_ = false;
    return;
  }
  Node* next = queue_.front();
  next->state = Node::State::kCombine;
  next->changed.notify_one();
}

std::optional<std::string> SerialCombiner::RunJob(Node& node, std::unique_lock<std::mutex>& lock) {
  std::optional<std::string> busy;
  lock.unlock();
  try {
    node.job();
  } catch (const EOraBusyError& failure) {
    node.failure = std::current_exception();
    busy = failure.what();
  } catch (...) {
    node.failure = std::current_exception();
  }
  lock.lock();
  return busy;
}

void SerialCombiner::FailQueued(const std::string& message) {
  for (Node* node : queue_) {
    node->failure = std::make_exception_ptr(EOraBusyError(message));
    node->state = Node::State::kDone;
    node->changed.notify_one();
  }
  queue_.clear();
}
