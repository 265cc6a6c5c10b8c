// Refs read straight from the handle table: they must follow the table as it
// grows and read empty once their target is gone, even when its slot is taken
// again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/scene/Handle.hpp"

namespace swathe {
namespace {

struct Thing : Entity {
  int id = 0;
};

TEST(HandleTable, RefsReadTheirTargetWhileTheTableGrowsAndEmptyOnceItIsGone) {
  auto first = std::make_unique<Thing>();
  first->id = 1;
  const Ref<Thing> early(first.get());
  // Enough new slots that the table moves in memory more than once.
  std::vector<std::unique_ptr<Thing>> many;
  std::vector<Ref<Thing>> refs;
  for (int i = 0; i < 50000; ++i) {
    many.push_back(std::make_unique<Thing>());
    many.back()->id = 100 + i;
    refs.emplace_back(many.back().get());
  }
  ASSERT_EQ(early.Get(), first.get());
  for (size_t i = 0; i < many.size(); i += 997) EXPECT_EQ(refs[i]->id, many[i]->id);

  // Gone: empty, and still empty when its slot holds something else.
  const uint32_t slot = early.Get()->handleIndex();
  first.reset();
  EXPECT_EQ(early.Get(), nullptr);
  auto next = std::make_unique<Thing>();
  EXPECT_EQ(next->handleIndex(), slot) << "the slot is taken again";
  EXPECT_EQ(early.Get(), nullptr);
  EXPECT_EQ(Ref<Thing>(next.get()).Get(), next.get());
  // Released ahead of its end: empty at once.
  Thing* last = many.back().get();
  last->ReleaseHandle();
  EXPECT_EQ(refs.back().Get(), nullptr);
  EXPECT_EQ(Ref<Thing>().Get(), nullptr);
  EXPECT_EQ(Ref<Thing>(nullptr).Get(), nullptr);
}

}  // namespace
}  // namespace swathe
