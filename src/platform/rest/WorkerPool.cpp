/*
 * Runs jobs on a fixed set of threads that share one mutex: Post hands a job to the worker that
 * went idle last, through that worker's own slot and condition variable, or queues it when none is
 * idle. Each thread loops in Run until NextJob returns an empty job, which happens once joining_
 * is set and the queue is empty.
 */
#include "platform/rest/WorkerPool.h"

#include <utility>

WorkerPool::WorkerPool(std::size_t threads) {
  for (std::size_t i = 0; i < threads; ++i) workers_.push_back(std::make_unique<Worker>());
  for (auto& worker : workers_) worker->thread = std::thread([this, &w = *worker] { Run(w); });
}

WorkerPool::~WorkerPool() { Join(); }

void WorkerPool::Post(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  if (idle_.empty()) {
    queue_.push_back(std::move(job));
    return;
  }
  Worker* worker = idle_.back();
  idle_.pop_back();
  worker->job = std::move(job);
  // Notifying after the unlock spares the woken worker a wait on the mutex.
  lock.unlock();
  worker->wake.notify_one();
}

void WorkerPool::Join() {
  {
    std::lock_guard lock(mutex_);
    if (joining_) return;
    joining_ = true;
    idle_.clear();
  }
  for (auto& worker : workers_) worker->wake.notify_one();
  for (auto& worker : workers_) {
    if (worker->thread.joinable()) worker->thread.join();
  }
}

std::function<void()> WorkerPool::NextJob(Worker& worker) {
  std::unique_lock lock(mutex_);
  // Queued jobs come first, so a worker goes idle only when the queue is empty.
  if (!queue_.empty()) {
    std::function<void()> job = std::move(queue_.front());
    queue_.pop_front();
    return job;
  }
  if (joining_) return {};
  idle_.push_back(&worker);
  worker.wake.wait(lock, [&] { return worker.job || joining_; });
  if (worker.job) return std::exchange(worker.job, nullptr);
  // Ending: the jobs still queued are run before the thread ends.
  if (queue_.empty()) return {};
  std::function<void()> job = std::move(queue_.front());
  queue_.pop_front();
  return job;
}

void WorkerPool::Run(Worker& worker) {
  while (std::function<void()> job = NextJob(worker)) {
    try {
      job();
    } catch (...) {
      // A job reports its own failures; the worker goes on.
    }
  }
}
