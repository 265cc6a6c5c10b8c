#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/BlockPool.hpp"

namespace swathe {
namespace {

struct Live {
  void* p;
  size_t size;
  unsigned char fill;
};

// Many blocks of mixed sizes at once, freed in a scattered order and asked
// for again: no two live blocks overlap and none is written by another's use.
TEST(BlockPoolTest, LiveBlocksNeverOverlapThroughChurn) {
  const size_t before = block_pool::LiveBlocks();
  std::vector<Live> live;
  const size_t sizes[] = {1, 8, 16, 17, 100, 304, 511, 512, 513, 4096};
  unsigned char fill = 1;
  auto add = [&](size_t size) {
    void* p = block_pool::Allocate(size);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    std::memset(p, fill, size);
    live.push_back({p, size, fill});
    fill = static_cast<unsigned char>(fill % 250 + 1);
  };
  for (int round = 0; round < 3000; ++round) add(sizes[round % 10]);
  // Free every third, then refill.
  for (size_t i = live.size(); i-- > 0;) {
    if (i % 3 != 0) continue;
    block_pool::Free(live[i].p, live[i].size);
    live.erase(live.begin() + static_cast<long>(i));
  }
  for (int round = 0; round < 1000; ++round) add(sizes[(round * 7) % 10]);

  for (const Live& l : live) {
    const auto* bytes = static_cast<const unsigned char*>(l.p);
    ASSERT_TRUE(std::all_of(bytes, bytes + l.size, [&](unsigned char b) { return b == l.fill; }))
        << "a block of " << l.size << " bytes was written through another";
  }
  std::vector<std::pair<uintptr_t, uintptr_t>> spans;
  for (const Live& l : live) {
    const auto a = reinterpret_cast<uintptr_t>(l.p);
    spans.emplace_back(a, a + l.size);
  }
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i) ASSERT_LE(spans[i - 1].second, spans[i].first);

  for (const Live& l : live) block_pool::Free(l.p, l.size);
  EXPECT_EQ(block_pool::LiveBlocks(), before);
}

struct Pooled : PooledAllocation {
  explicit Pooled(int v) : value(v) {}
  virtual ~Pooled() = default;
  int value;
};
struct Bigger : Pooled {
  Bigger() : Pooled(2) {}
  char payload[200] = {};
};

TEST(BlockPoolTest, DerivedTypesGiveBackTheirOwnSize) {
  const size_t before = block_pool::LiveBlocks();
  std::vector<std::unique_ptr<Pooled>> items;
  for (int i = 0; i < 500; ++i) {
    if (i % 2)
      items.push_back(std::make_unique<Bigger>());
    else
      items.push_back(std::make_unique<Pooled>(1));
  }
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->value, i % 2 ? 2 : 1);
  items.clear();  // deleted through the base: the sized delete must see each real size
  EXPECT_EQ(block_pool::LiveBlocks(), before);

  std::vector<int, PoolAllocator<int>> list;
  for (int i = 0; i < 1000; ++i) list.push_back(i);  // grows past the largest block
  EXPECT_EQ(list[999], 999);
  std::vector<int, PoolAllocator<int>>().swap(list);
  EXPECT_EQ(block_pool::LiveBlocks(), before);
}

}  // namespace
}  // namespace swathe
