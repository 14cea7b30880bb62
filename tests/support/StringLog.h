#pragma once
// An ordered record of strings that callbacks on any thread add to and a test reads.

#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Mutex.h"

// Thread-safe: every member may be called from any thread.
class StringLog {
 public:
  // Appends entry after those added before it.
  void Add(std::string entry) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  // A copy of the entries added so far, oldest first.
  std::vector<std::string> Entries() const EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    return entries_;
  }

 private:
  mutable Mutex mutex_;
  std::vector<std::string> entries_ GUARDED_BY(mutex_);
};
