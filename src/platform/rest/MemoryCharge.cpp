#include "platform/rest/MemoryCharge.h"

#include "platform/rest/MemoryBudget.h"

MemoryCharge::MemoryCharge(MemoryBudget& budget, Sheddable& owner)
    : budget_(budget), owner_(owner) {}

// Only the owner puts a charge into a list or takes it out of all of them (the budget moves it
// between lists), so a charge that the owner sees nowhere is in none.
// The bytes go back before the charge leaves the closing list: meanwhile the budget counts them
// as closing although no longer held, so it may shed too little for a moment, never too much.
MemoryCharge::~MemoryCharge() {
  budget_.Shrink(Bytes());
  if (place_.load(std::memory_order_acquire) != Place::Nowhere)
    budget_.Place(*this, ShedRank::Kept);
}

void MemoryCharge::Set(std::size_t bytes) {
  const std::size_t held = Bytes();
  if (bytes == held) return;
  bytes_.store(bytes, std::memory_order_relaxed);
  if (bytes > held) {
    budget_.Grow(bytes - held);
  } else {
    budget_.Shrink(held - bytes);
  }
}

void MemoryCharge::SetRank(ShedRank rank) {
  if (rank == rank_) return;
  rank_ = rank;
  budget_.Place(*this, rank);
}
