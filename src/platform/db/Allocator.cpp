/*
 * Tunes glibc malloc through mallopt, using the three thresholds below, so that freed query memory
 * stays in the process.
 */
#include "platform/db/Allocator.h"

#include <malloc.h>

namespace {
constexpr int kTrimThreshold = 64 * 1024 * 1024;
constexpr int kTopPad = 16 * 1024 * 1024;
constexpr int kMmapThreshold = 4 * 1024 * 1024;
}  // namespace

void TuneAllocatorForQueries() {
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_TOP_PAD, kTopPad);
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}
