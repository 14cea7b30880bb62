#pragma once
// An allocator for the large buffers of connections (read buffers, reply texts): a block of at
// least kPageAllocationBytes is mapped from the system and unmapped when freed, so its memory
// goes back at once; smaller blocks come from operator new. The general allocator keeps freed
// memory in its per-thread arenas (the program tunes it so, for the queries' sake), and trimming
// cannot take back the free top of a thread's arena, so a burst of connections would otherwise
// leave the process near its peak. Stateless and thread-safe.

#include <sys/mman.h>

#include <cstddef>
#include <new>

// The smallest block that is mapped: beyond the read buffer of an ordinary request, so that only
// large requests and replies pay the system calls.
inline constexpr std::size_t kPageAllocationBytes = 32 * 1024;

// A block of bytes; throws std::bad_alloc when the system has none.
inline void* AllocatePages(std::size_t bytes) {
  if (bytes < kPageAllocationBytes) return ::operator new(bytes);
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return block;
}

// Frees a block of AllocatePages; bytes must be the size it was allocated with.
inline void FreePages(void* block, std::size_t bytes) noexcept {
  if (bytes < kPageAllocationBytes) {
    ::operator delete(block);
    return;
  }
  ::munmap(block, bytes);
}

template <typename T>
class PageAllocator {
 public:
  using value_type = T;

  PageAllocator() = default;
  template <typename U>
  PageAllocator(const PageAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) { return static_cast<T*>(AllocatePages(count * sizeof(T))); }
  void deallocate(T* block, std::size_t count) noexcept { FreePages(block, count * sizeof(T)); }

  friend bool operator==(const PageAllocator&, const PageAllocator&) { return true; }
};
