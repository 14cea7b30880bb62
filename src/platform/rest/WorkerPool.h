#pragma once
// A fixed set of threads that run handlers which may wait. The thread that went idle last is the
// first one woken for a new job, so under light load the same few threads do the work with warm
// caches, while the whole set stays available when handlers wait. Thread-safe.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  // Join.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs job on a worker: at once on an idle one, otherwise when one comes free. A job's
  // exception is discarded.
  void Post(std::function<void()> job);
  // Runs every job posted so far and ends the threads; returns when they have ended.
  void Join();

 private:
  struct Worker {
    std::condition_variable wake;
    std::function<void()> job;  // handed over by Post while the worker is idle
    std::thread thread;
  };

  void Run(Worker& worker);
  // The next job of the worker, or an empty one when the pool ends; waits while there is none.
  std::function<void()> NextJob(Worker& worker);

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;  // jobs that found no idle worker
  std::vector<Worker*> idle_;                // the last one to go idle is woken first
  std::vector<std::unique_ptr<Worker>> workers_;
  bool joining_ = false;
};
