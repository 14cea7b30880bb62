#pragma once
// What one connection holds against the server's memory budget: one count of bytes, set as the
// connection's buffers, request and reply grow and shrink, and released when the charge ends.
// While the connection holds memory that may be given up (an incomplete request, a reply the
// client does not read), the charge stands in the budget's list of that rank, so that the budget
// can close the connection when the server holds more than it allows (see MemoryBudget.h).
//
// Thread safety: Set, SetRank and the destructor are called by the owner's thread only (one at
// a time); Bytes and Shed from any thread. The budget reads the count without a lock and moves
// the charge between its lists under its own lock.

#include <atomic>
#include <boost/intrusive/list_hook.hpp>
#include <cstddef>

class MemoryBudget;

// Which memory of a connection the budget may take back by closing the connection.
enum class ShedRank {
  Kept,               // nothing: no request begun, a complete request, a reply being built
  IncompleteRequest,  // shed first: a request begun but not complete
  UnreadReply,        // shed next: a reply being written that the client has not taken yet
};

// The connection a charge belongs to, closed when the budget sheds it.
class Sheddable {
 public:
  // Closes the connection without a reply. Called from any thread with the budget's lock held:
  // it must only hand the closing to the connection's own thread, and must neither throw nor
  // touch a charge or the budget. The owner may be ending meanwhile (its destructor running).
  virtual void Shed() noexcept = 0;

 protected:
  ~Sheddable() = default;
};

class MemoryCharge : public boost::intrusive::list_base_hook<> {
 public:
  // Charges nothing and is kept until SetRank says otherwise. budget and owner outlive it.
  MemoryCharge(MemoryBudget& budget, Sheddable& owner);
  // Releases the bytes and leaves the budget's lists.
  ~MemoryCharge();
  MemoryCharge(const MemoryCharge&) = delete;
  MemoryCharge& operator=(const MemoryCharge&) = delete;

  // The connection now holds `bytes`. Growing past the budget's limit sheds connections (this
  // one among them when its rank says so); no charge is ever refused.
  void Set(std::size_t bytes);
  std::size_t Bytes() const { return bytes_.load(std::memory_order_relaxed); }

  // What the held memory is. Entering IncompleteRequest or UnreadReply makes the connection the
  // newest of that rank; any change of rank withdraws a shedding that has not been carried out.
  void SetRank(ShedRank rank);
  ShedRank Rank() const { return rank_; }

  // True when the budget has chosen this connection to close since its rank last changed: the
  // owner's closing, run later on its own thread, checks it so that a connection whose request
  // has meanwhile become complete is not closed.
  bool Shed() const { return place_.load(std::memory_order_acquire) == Place::Closing; }

 private:
  friend class MemoryBudget;
  // Where the charge stands in the budget: written under the budget's lock.
  enum class Place { Nowhere, IncompleteRequests, UnreadReplies, Closing };

  MemoryBudget& budget_;
  Sheddable& owner_;
  std::atomic<std::size_t> bytes_{0};
  std::atomic<Place> place_{Place::Nowhere};
  ShedRank rank_ = ShedRank::Kept;  // the owner's thread only
};
