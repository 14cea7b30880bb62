#pragma once
// Turns taken in order of arrival by the requests that share one query, and the failure of a
// turn whose database stayed locked by a writer shared with the turns waiting at that moment:
// those fail at once with the same message instead of each waiting out the database's busy
// timeout in turn (n queued requests would otherwise take n busy timeouts while the lock
// lasts). Turns that arrive later try the database again.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class EOraBusyError;

class TurnQueue {
 public:
  // Holds a turn from construction to destruction.
  class Turn {
   public:
    // Waits until every earlier turn has ended. Throws EOraBusyError (holding no turn then)
    // when an earlier turn failed on a locked database while this one waited.
    explicit Turn(TurnQueue& queue);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    // The work of this turn failed on a locked database: every turn waiting now fails with it.
    void FailedBusy(const EOraBusyError& failure);

   private:
    TurnQueue& queue_;
  };

  // How many turns are waiting at this moment (for diagnostics and tests).
  std::uint64_t Waiting() const;

 private:
  void End();

  // Waiters park on the slot of their ticket, so the end of a turn wakes only the next ticket's
  // slot instead of every waiter (a wake-up per waiter per turn would cost more than the turn).
  static constexpr std::size_t kSlots = 64;
  std::condition_variable& SlotOf(std::uint64_t ticket) { return turnEnded_[ticket % kSlots]; }

  mutable std::mutex mutex_;
  std::condition_variable turnEnded_[kSlots];
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
  std::uint64_t failBelow_ = 0;  // tickets below this fail at once with busyMessage_
  std::string busyMessage_;
};
