#include "velkor/ast/detail/pool.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace velkor::ast::detail {

#if defined(__SANITIZE_ADDRESS__)
#define VELKOR_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELKOR_POOL_OFF 1
#endif
#endif

#if defined(VELKOR_POOL_OFF)

void* allocateNode(std::size_t size) { return ::operator new(size); }
void releaseNode(void* node, std::size_t) noexcept { ::operator delete(node); }

#else

namespace {

// A block is aligned to its size, so a node finds its block by clearing the low bits of its
// address. Its header counts the nodes still alive in it, plus `held` while a thread cuts nodes
// from it: the count reaches zero only once the block is both left and empty.
constexpr std::size_t blockSize  = std::size_t{1} << 18;
constexpr std::size_t headerSize = 64;
constexpr std::int64_t held      = std::int64_t{1} << 40;
constexpr std::size_t nodeAlign  = 8;

struct Block {
  std::atomic<std::int64_t> live;
};

// The first block of the process is a small one from the general heap: a block of blockSize
// comes from a mapping of its own (twice its size, for its alignment) and its headers touch
// pages of their own, which a small document's few nodes would cost more than they fill. Its
// nodes find it by its address, as it is not aligned. One thread at a time cuts from it; when it
// is left and empty it is free for the next block a thread takes (it is never given back).
constexpr std::size_t firstBlockSize = std::size_t{1} << 14;
std::atomic<bool> firstBlockTaken{false};
// Set once, by the thread that takes it first, before any node is cut from it.
std::atomic<Block*> firstBlock{nullptr};

Block* blockOf(void* node) noexcept {
  const auto at      = reinterpret_cast<std::uintptr_t>(node);
  Block* const first = firstBlock.load(std::memory_order_relaxed);
  if (at - reinterpret_cast<std::uintptr_t>(first) < firstBlockSize) return first;
  return reinterpret_cast<Block*>(at & ~(blockSize - 1));
}

void drop(Block* block, std::int64_t count) noexcept {
  if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
    block->~Block();
    if (block == firstBlock.load(std::memory_order_relaxed)) {
      firstBlockTaken.store(false, std::memory_order_release);
    } else {
      std::free(block);
    }
  }
}

// The block a thread cuts nodes from, and how many it has cut from it; the thread's hold is
// dropped when it moves to a new block or ends.
struct Cutter {
  Block* block     = nullptr;
  char* next       = nullptr;
  char* end        = nullptr;
  std::int64_t cut = 0;

  ~Cutter() { leave(); }

  void leave() noexcept {
    if (block == nullptr) return;
    // The nodes cut count as alive; the hold goes.
    drop(block, held - cut);
    block = nullptr;
    next = end = nullptr;
    cut        = 0;
  }

  void* fresh(std::size_t size) {
    void* memory     = nullptr;
    std::size_t room = blockSize;
    if (!firstBlockTaken.exchange(true, std::memory_order_acquire)) {
      memory = firstBlock.load(std::memory_order_relaxed);
      if (memory == nullptr) {
        memory = std::malloc(firstBlockSize);
        if (memory == nullptr) {
          firstBlockTaken.store(false, std::memory_order_release);
          throw std::bad_alloc();
        }
        firstBlock.store(static_cast<Block*>(memory), std::memory_order_relaxed);
      }
      room = firstBlockSize;
    } else {
      memory = std::aligned_alloc(blockSize, blockSize);
      if (memory == nullptr) throw std::bad_alloc();
    }
    leave();
    block = new (memory) Block{held};
    next  = static_cast<char*>(memory) + headerSize;
    end   = static_cast<char*>(memory) + room;
    return take(size);
  }

  void* take(std::size_t size) noexcept {
    void* node = next;
    next += size;
    ++cut;
    return node;
  }
};

thread_local Cutter cutter;

}  // namespace

void* allocateNode(std::size_t size) {
  if (size > maxPooledNode) return ::operator new(size);
  size      = (size + nodeAlign - 1) & ~(nodeAlign - 1);
  Cutter& c = cutter;
  if (static_cast<std::size_t>(c.end - c.next) < size) return c.fresh(size);
  return c.take(size);
}

void releaseNode(void* node, std::size_t size) noexcept {
  if (size > maxPooledNode) {
    ::operator delete(node);
    return;
  }
  drop(blockOf(node), 1);
}

#endif

}  // namespace velkor::ast::detail
