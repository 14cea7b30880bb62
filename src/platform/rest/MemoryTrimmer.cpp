#include "platform/rest/MemoryTrimmer.h"

#include <malloc.h>

#include <algorithm>

namespace {

// How often the thread looks at the budget: a few looks per quiet while.
constexpr std::chrono::milliseconds kMostBetweenLooks{250};

}  // namespace

MemoryTrimmer::MemoryTrimmer(const MemoryBudget& budget, std::chrono::milliseconds quiet)
    : budget_(budget), quiet_(quiet), thread_([this] { Run(); }) {}

MemoryTrimmer::~MemoryTrimmer() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

std::uint64_t MemoryTrimmer::Trims() const {
  MutexLock lock(mutex_);
  return trims_;
}

bool MemoryTrimmer::Sleep() {
  const auto look = std::min(kMostBetweenLooks, std::max(quiet_ / 4, std::chrono::milliseconds(1)));
  MutexLock lock(mutex_);
  lock.WaitUntil(wake_, std::chrono::steady_clock::now() + look,
                 [this]() REQUIRES(mutex_) { return stopping_; });
  return !stopping_;
}

// Armed from the start: the memory of setting the server up goes back too.
void MemoryTrimmer::Run() {
  std::uint64_t seen = budget_.Changes();
  auto quietSince = std::chrono::steady_clock::now();
  bool armed = true;
  while (Sleep()) {
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t changes = budget_.Changes();
    if (changes != seen) {
      seen = changes;
      quietSince = now;
      armed = true;
      continue;
    }
    if (!armed || now - quietSince < quiet_) continue;
    armed = false;
    ::malloc_trim(0);
    MutexLock lock(mutex_);
    ++trims_;
  }
}
