#include "platform/base/BlockPool.hpp"

#include <array>
#include <new>
#include <vector>

namespace swathe::block_pool {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

constexpr std::size_t kStep = 16;
constexpr std::size_t kClasses = kMaxBlock / kStep;
constexpr std::size_t kChunkBytes = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

struct Pools {
  std::array<FreeBlock*, kClasses> free{};
  // Chunks stay reachable so leak checkers see them as in use.
  std::vector<void*> chunks;
  std::size_t live = 0;
};

Pools& State() {
  // Never destroyed: objects in other statics give their blocks back during exit.
  static Pools* pools = new Pools();
  return *pools;
}

std::size_t ClassOf(std::size_t size) { return (size + kStep - 1) / kStep - 1; }

void Refill(Pools& p, std::size_t cls) {
  const std::size_t block = (cls + 1) * kStep;
  const std::size_t count = kChunkBytes / block;
  char* chunk = static_cast<char*>(::operator new(count* block));
  p.chunks.push_back(chunk);
  // Linked so the first block handed out is the lowest in memory.
  FreeBlock* head = p.free[cls];
  for (std::size_t i = count; i-- > 0;) {
    auto* b = reinterpret_cast<FreeBlock*>(chunk + i * block);
    b->next = head;
    head = b;
  }
  p.free[cls] = head;
}

}  // namespace

void* Allocate(std::size_t size) {
  if (!kPooled || size == 0 || size > kMaxBlock) return ::operator new(size);
  Pools& p = State();
  const std::size_t cls = ClassOf(size);
  if (!p.free[cls]) Refill(p, cls);
  FreeBlock* b = p.free[cls];
  p.free[cls] = b->next;
  // Blocks are asked for in bursts (a segment's objects): start fetching the
  // next one now, so the walk down the list does not wait on every link.
  if (b->next) __builtin_prefetch(b->next, 1);
  ++p.live;
  return b;
}

void Free(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (!kPooled || size == 0 || size > kMaxBlock) {
    ::operator delete(block);
    return;
  }
  Pools& p = State();
  auto* b = static_cast<FreeBlock*>(block);
  const std::size_t cls = ClassOf(size);
  b->next = p.free[cls];
  p.free[cls] = b;
  --p.live;
}

std::size_t LiveBlocks() { return State().live; }

}  // namespace swathe::block_pool
