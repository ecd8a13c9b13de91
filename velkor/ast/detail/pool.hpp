// The memory of the document model's small nodes: tables, arrays and array links (values come
// in chunks of their own, ast.cpp).
// Nodes are cut one after the other from large blocks (the process's first block is a small
// one), without the per-allocation header and rounding of the general heap, at the cost of a
// pointer bump. A block is given back when every
// node cut from it is freed and its thread has moved on to a new block: the nodes of one
// document, made together, share blocks, and the blocks go when the document's root goes.
// Nodes may be freed on any thread. (Built with AddressSanitizer, nodes come from the general
// heap, so that it sees every node on its own.)
#pragma once

#include <cstddef>
#include <new>

namespace velkor::ast::detail {

// Whether nodes are cut from blocks: not when built with AddressSanitizer, which then sees every
// node on its own.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool pooledNodes = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool pooledNodes = false;
#else
inline constexpr bool pooledNodes = true;
#endif
#else
inline constexpr bool pooledNodes = true;
#endif

// The largest node cut from a block; larger requests go to the general heap.
inline constexpr std::size_t maxPooledNode = 256;

// `size` bytes, aligned for any node (8 bytes); from a block when size <= maxPooledNode.
void* allocateNode(std::size_t size);
// Frees what allocateNode(size) gave, `size` being the same.
void releaseNode(void* node, std::size_t size) noexcept;

// A standard allocator over allocateNode, for std::allocate_shared. Stateless: every instance
// frees what any other allocated.
template <class T>
struct NodeAllocator {
  static_assert(alignof(T) <= 8, "pooled nodes are aligned to 8 bytes");
  using value_type = T;

  NodeAllocator() noexcept = default;
  template <class U>
  NodeAllocator(const NodeAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return static_cast<T*>(allocateNode(n * sizeof(T))); }
  void deallocate(T* node, std::size_t n) noexcept { releaseNode(node, n * sizeof(T)); }

  template <class U>
  friend bool operator==(const NodeAllocator&, const NodeAllocator<U>&) noexcept {
    return true;
  }
};

}  // namespace velkor::ast::detail
