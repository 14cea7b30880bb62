#pragma once
// The turn of one job of a queue whose jobs run one at a time (a Lane), as the code the job
// calls sees it: the job's cancellation token, and the failure that a job ahead of it met on
// the resource that the whole queue uses (a database locked by a writer), which every job
// queued at that moment would meet too and so fails with at its turn without trying.
//
// The queue makes its running job's turn current on the thread that runs it (ScopedQueueTurn);
// code without a current turn (start-up, tests calling a converter directly) sees null.
//
// Thread safety: a turn is used on the thread that runs its job, except that its cancellation
// token may be cancelled from any thread.

#include <exception>

#include "platform/rtl/Cancellation.h"

class QueueTurn {
 public:
  virtual ~QueueTurn() = default;

  virtual CancellationToken& Cancellation() = 0;
  // The failure reported (FailQueued) by a job that ran while this job was queued; null when
  // none was. A job with one must fail with it without using the resource.
  virtual std::exception_ptr InheritedFailure() const = 0;
  // Reports failure as one that every job queued now would meet too: each of them inherits it.
  // Jobs queued later inherit nothing from it.
  virtual void FailQueued(std::exception_ptr failure) = 0;
};

// The turn of the job that runs on this thread, or null.
QueueTurn* CurrentQueueTurn();

// The current turn's cancellation token, or null when no job's turn is current.
CancellationToken* CurrentCancellation();

// Makes a turn current on this thread for its lifetime (and restores the previous one).
class ScopedQueueTurn {
 public:
  explicit ScopedQueueTurn(QueueTurn& turn);
  ~ScopedQueueTurn();
  ScopedQueueTurn(const ScopedQueueTurn&) = delete;
  ScopedQueueTurn& operator=(const ScopedQueueTurn&) = delete;

 private:
  QueueTurn* previous_;
};
