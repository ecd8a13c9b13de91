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

Block* blockOf(void* node) noexcept {
  return reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(node) & ~(blockSize - 1));
}

void drop(Block* block, std::int64_t count) noexcept {
  if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
    block->~Block();
    std::free(block);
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
    void* memory = std::aligned_alloc(blockSize, blockSize);
    if (memory == nullptr) throw std::bad_alloc();
    leave();
    block = new (memory) Block{held};
    next  = static_cast<char*>(memory) + headerSize;
    end   = static_cast<char*>(memory) + blockSize;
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
