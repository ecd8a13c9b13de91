// The replaced global operators new and delete behind counting_new.hpp. Threads may allocate at
// the same time, so the figures are atomic; live bytes are the blocks' usable sizes, which delete
// can learn again without a header of its own.
#include "tests/counting_new.hpp"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> allocatedBytes{0};
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

// A block of `size` bytes (at least one), counted; null when there is no memory.
void* allocate(std::size_t size) noexcept {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return nullptr;
  allocations.fetch_add(1, std::memory_order_relaxed);
  allocatedBytes.fetch_add(size, std::memory_order_relaxed);
  const std::size_t usable = malloc_usable_size(block);
  const std::size_t live   = liveBytes.fetch_add(usable, std::memory_order_relaxed) + usable;
  std::size_t peak         = peakBytes.load(std::memory_order_relaxed);
  while (live > peak && !peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return block;
}

void* allocateOrThrow(std::size_t size) {
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  liveBytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

namespace qv::testing {

std::size_t Allocations() noexcept { return allocations.load(); }
std::size_t AllocatedBytes() noexcept { return allocatedBytes.load(); }
std::size_t LiveBytes() noexcept { return liveBytes.load(); }
std::size_t PeakLiveBytes() noexcept { return peakBytes.load(); }
void ResetPeakLiveBytes() noexcept { peakBytes = liveBytes.load(); }

}  // namespace qv::testing

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
