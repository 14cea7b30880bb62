/*
 * Serves turns in ticket order: each Turn draws the next ticket and waits on its slot until
 * serving_ reaches it. End advances serving_ and wakes only the next ticket's slot. FailedBusy
 * sets failBelow_ to nextTicket_, so every ticket already drawn fails.
 */
#include "data/TurnQueue.h"

#include "platform/db/EngineErrors.h"

TurnQueue::Turn::Turn(TurnQueue& queue) : queue_(queue) {
  std::unique_lock lock(queue.mutex_);
  const std::uint64_t ticket = queue.nextTicket_++;
  queue.SlotOf(ticket).wait(lock, [&] { return queue.serving_ == ticket; });
  if (ticket < queue.failBelow_) {
    const std::string message = queue.busyMessage_;
    lock.unlock();
    // A failing waiter still ends its turn, so the tickets behind it can go on.
    queue.End();
    throw EOraBusyError(message);
  }
}

TurnQueue::Turn::~Turn() { queue_.End(); }

void TurnQueue::Turn::FailedBusy(const EOraBusyError& failure) {
  std::lock_guard lock(queue_.mutex_);
  queue_.failBelow_ = queue_.nextTicket_;
  queue_.busyMessage_ = failure.what();
}

void TurnQueue::End() {
  std::uint64_t next = 0;
  {
    std::lock_guard lock(mutex_);
    next = ++serving_;
  }
  SlotOf(next).notify_all();
}

std::uint64_t TurnQueue::Waiting() const {
  std::lock_guard lock(mutex_);
  // Example: nextTicket_ 5 and serving_ 2 give 2 waiting (tickets 3 and 4), since ticket 2 is
  // being served.
  return nextTicket_ - serving_ - (nextTicket_ > serving_ ? 1 : 0);
}
