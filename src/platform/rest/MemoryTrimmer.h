#pragma once
// Gives the memory of a burst back to the system. The allocator keeps what the program frees
// (the program tunes it so, for the queries' sake), so after many connections or requests the
// process would stay at its peak. Once the connections' memory (a MemoryBudget) has not changed
// for a quiet while, a thread of its own trims the allocator once; the next change arms it again.
// Never on a connection's or a handler's thread.
//
// Thread-safe: the budget is only read; the destructor stops the thread promptly.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <thread>

#include "platform/rest/MemoryBudget.h"
#include "platform/rtl/Mutex.h"

class MemoryTrimmer {
 public:
  // budget outlives the trimmer.
  explicit MemoryTrimmer(const MemoryBudget& budget,
                         std::chrono::milliseconds quiet = std::chrono::seconds(2));
  ~MemoryTrimmer();
  MemoryTrimmer(const MemoryTrimmer&) = delete;
  MemoryTrimmer& operator=(const MemoryTrimmer&) = delete;

  // How often the allocator has been trimmed.
  std::uint64_t Trims() const;

 private:
  void Run();
  // Waits one look's time; false when the trimmer is stopping.
  bool Sleep() EXCLUDES(mutex_);

  const MemoryBudget& budget_;
  const std::chrono::milliseconds quiet_;
  mutable Mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::uint64_t trims_ GUARDED_BY(mutex_) = 0;
  std::thread thread_;  // last: starts once the rest is ready
};
