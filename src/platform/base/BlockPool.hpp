#pragma once

#include <cstddef>

namespace swathe {

// Fixed-size blocks for the scene's objects and components. A segment makes
// and drops thousands of them at a time; the general allocator's per-size
// caches run dry after a handful, so each one would take its slow path.
// Blocks come in 16-byte steps up to kMaxBlock bytes and are reused for the
// life of the process; larger requests go to the general allocator.
// Objects and components are made and destroyed on the main thread only.
// Under AddressSanitizer every request goes to the general allocator, so
// use after free is still caught.
namespace block_pool {

inline constexpr std::size_t kMaxBlock = 512;

void* Allocate(std::size_t size);
void Free(void* block, std::size_t size) noexcept;

// Blocks handed out and not yet given back, for tests.
std::size_t LiveBlocks();

}  // namespace block_pool

// Derive from this (or declare the same two operators) to take a type's
// heap copies from the block pool.
struct PooledAllocation {
  static void* operator new(std::size_t size) { return block_pool::Allocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept {
    block_pool::Free(block, size);
  }
};

// Standard allocator on the block pool, for the small lists every object
// keeps (its components, its children).
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(block_pool::Allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { block_pool::Free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const {
    return true;
  }
};

}  // namespace swathe
