/*
 * Keeps the bytes all connections hold in one atomic count and uses the mutex only for the lists
 * and for shedding. Grow and Shrink change the count without a lock, and only a Grow that lands
 * above the limit locks and sheds. Shedding moves the oldest listed charges to the closing list,
 * incomplete requests before unread replies, and tells each owner to close.
 */
#include "platform/rest/MemoryBudget.h"

void MemoryBudget::Grow(std::size_t bytes) {
  changes_.fetch_add(1, std::memory_order_relaxed);
  // fetch_add returns the count from before the addition, so adding bytes gives the total that
  // this growth produced.
  const std::size_t used = used_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  if (used <= limit_) return;
  MutexLock lock(mutex_);
  ShedLocked();
}

void MemoryBudget::Shrink(std::size_t bytes) {
  changes_.fetch_add(1, std::memory_order_relaxed);
  used_.fetch_sub(bytes, std::memory_order_relaxed);
}

void MemoryBudget::Place(MemoryCharge& charge, ShedRank rank) {
  MutexLock lock(mutex_);
  // Taking the charge out first keeps it in at most one list.
  if (ChargeList* list = ListOfLocked(charge)) list->erase(list->iterator_to(charge));
  MemoryCharge::Place place = MemoryCharge::Place::Nowhere;
  switch (rank) {
    case ShedRank::Kept:
      break;
    case ShedRank::IncompleteRequest:
      incompleteRequests_.push_back(charge);
      place = MemoryCharge::Place::IncompleteRequests;
      break;
    case ShedRank::UnreadReply:
      unreadReplies_.push_back(charge);
      place = MemoryCharge::Place::UnreadReplies;
      break;
  }
  charge.place_.store(place, std::memory_order_release);
  // A charge that leaves the closing list (ended, or its shedding withdrawn) no longer counts as
  // on its way back, and one that becomes sheddable may be shed: what is held may not fit any
  // more, and no growth may come to shed.
  if (Used() > limit_) ShedLocked();
}

MemoryBudget::ChargeList* MemoryBudget::ListOfLocked(const MemoryCharge& charge) {
  switch (charge.place_.load(std::memory_order_relaxed)) {
    case MemoryCharge::Place::Nowhere:
      return nullptr;
    case MemoryCharge::Place::IncompleteRequests:
      return &incompleteRequests_;
    case MemoryCharge::Place::UnreadReplies:
      return &unreadReplies_;
    case MemoryCharge::Place::Closing:
      return &closing_;
  }
  return nullptr;
}

void MemoryBudget::ShedLocked() {
  std::size_t closing = 0;
  for (const MemoryCharge& charge : closing_) closing += charge.Bytes();
  closing = ShedFromLocked(incompleteRequests_, closing);
  ShedFromLocked(unreadReplies_, closing);
}

std::size_t MemoryBudget::ShedFromLocked(ChargeList& list, std::size_t closing) {
  while (!list.empty()) {
    const std::size_t used = Used();
    // Stops once what is held, less what is already closing, fits: with a limit of 100, 120 used
    // and 30 closing, 90 remains and nothing more is shed; the first test keeps the subtraction
    // from wrapping.
    if (used <= closing || used - closing <= limit_) break;
    MemoryCharge& oldest = list.front();
    list.pop_front();
    closing_.push_back(oldest);
    oldest.place_.store(MemoryCharge::Place::Closing, std::memory_order_release);
    closing += oldest.Bytes();
    oldest.owner_.Shed();
  }
  return closing;
}
