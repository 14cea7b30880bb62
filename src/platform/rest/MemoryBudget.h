#pragma once
// One limit on the bytes that all connections of one opening of the server hold together, shared
// by every I/O thread: request heads, read buffers, complete requests waiting for their reply and
// reply texts until they are written (each connection's MemoryCharge). Past the limit the budget
// closes connections without a reply until the bytes held, less those of the connections already
// closing, fit again: first those holding an incomplete request, oldest first, then those whose
// reply is not being read, oldest first. Connections with a complete request or a reply being
// built are never closed for memory, and no charge is ever refused.
//
// Thread-safe. The count of bytes is an atomic that charges change without a lock; the lists of
// connections that may be closed are under the mutex, taken only when a connection enters or
// leaves one, when a charge grows past the limit, and when a listed charge ends.

#include <atomic>
#include <boost/intrusive/list.hpp>
#include <cstddef>
#include <cstdint>

#include "platform/rest/MemoryCharge.h"
#include "platform/rtl/Mutex.h"

class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t limit) : limit_(limit) {}
  // Every charge must have ended.
  ~MemoryBudget() = default;
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  std::size_t Limit() const { return limit_; }
  std::size_t Used() const { return used_.load(std::memory_order_relaxed); }
  // More is held than the limit allows: the server reads no new request meanwhile.
  bool Over() const { return Used() > limit_; }
  // Counts every change of a charge: unchanged over a while means no connection took or gave
  // back memory in that while.
  std::uint64_t Changes() const { return changes_.load(std::memory_order_relaxed); }

 private:
  friend class MemoryCharge;
  using ChargeList =
      boost::intrusive::list<MemoryCharge, boost::intrusive::constant_time_size<false>>;

  // A charge grows by bytes; past the limit, sheds.
  void Grow(std::size_t bytes) EXCLUDES(mutex_);
  // A charge gives bytes back.
  void Shrink(std::size_t bytes);
  // Puts charge in the list of rank (or in none for Kept), taking it out of where it stood; sheds
  // when over.
  void Place(MemoryCharge& charge, ShedRank rank) EXCLUDES(mutex_);
  // The list that charge stands in, or null.
  ChargeList* ListOfLocked(const MemoryCharge& charge) REQUIRES(mutex_);
  // Closes listed connections, in shedding order, until what is held less what is closing fits.
  void ShedLocked() REQUIRES(mutex_);
  // Sheds the oldest of list while over; returns what is then closing.
  std::size_t ShedFromLocked(ChargeList& list, std::size_t closing) REQUIRES(mutex_);

  const std::size_t limit_;
  std::atomic<std::size_t> used_{0};
  std::atomic<std::uint64_t> changes_{0};
  Mutex mutex_;
  // Oldest first.
  ChargeList incompleteRequests_ GUARDED_BY(mutex_);
  ChargeList unreadReplies_ GUARDED_BY(mutex_);
  // Shed, not yet ended: their bytes are on their way back.
  ChargeList closing_ GUARDED_BY(mutex_);
};
