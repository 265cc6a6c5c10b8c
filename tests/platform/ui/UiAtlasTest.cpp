// Adding sprites to the atlas: which jobs it takes, and that it takes none once
// built. Adding changes the process-wide atlas, so these run in a fresh copy of
// the test program, where the atlas is not built yet.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/base/Log.hpp"
#include "platform/ui/UiAtlas.hpp"

namespace swathe {
namespace {

#define FRESH_CHECK(cond)                          \
  do {                                             \
    if (!(cond)) {                                 \
      std::fprintf(stderr, "failed: %s\n", #cond); \
      std::exit(1);                                \
    }                                              \
  } while (false)

// Exits non-zero, naming the check, at the first that fails.
void AddSpriteChecks() {
  auto fill = [](Vec2) { return Rgba{1, 0, 0, 1}; };
  // HasSprite reads the names only: sprites can still come after it.
  FRESH_CHECK(!UiAtlas::HasSprite("red"));
  FRESH_CHECK(UiAtlas::AddSprite({"red", 10, 6, {2, 2, 2, 2}, fill}));
  FRESH_CHECK(UiAtlas::HasSprite("red"));

  Log::ClearCapture();
  FRESH_CHECK(!UiAtlas::AddSprite({"", 8, 8, {}, fill}));
  FRESH_CHECK(!UiAtlas::AddSprite({"red", 8, 8, {}, fill}));
  FRESH_CHECK(!UiAtlas::AddSprite({"panel", 8, 8, {}, fill}));  // the toolkit's own
  FRESH_CHECK(Log::Contains("ui: sprite \"panel\" is added twice"));
  FRESH_CHECK(!UiAtlas::AddSprite({"flat", 8, 0, {}, fill}));
  FRESH_CHECK(!UiAtlas::AddSprite({"huge", UiAtlas::kMaxSpriteSize + 1, 8, {}, fill}));
  FRESH_CHECK(!UiAtlas::AddSprite({"blank", 8, 8, {}, nullptr}));
  FRESH_CHECK(!UiAtlas::HasSprite("flat") && !UiAtlas::HasSprite("blank"));
  FRESH_CHECK(UiAtlas::AddSprite({"biggest", UiAtlas::kMaxSpriteSize, 4, {}, fill}));

  const UiAtlas& atlas = UiAtlas::Get();
  const SpriteInfo* red = atlas.FindSprite("red");
  FRESH_CHECK(red && red->w == 10 && red->h == 6 && red->sliced());
  FRESH_CHECK(atlas.Texel(red->x + 5, red->y + 3) == (Color{1, 0, 0, 1}));
  FRESH_CHECK(atlas.FindSprite("biggest") != nullptr);
  FRESH_CHECK(atlas.FindSprite("huge") == nullptr);

  FRESH_CHECK(!UiAtlas::AddSprite({"late", 8, 8, {}, fill}));
  FRESH_CHECK(Log::Contains(
      "ui: sprite \"late\" comes after the atlas was built; sprites are added at boot"));
  FRESH_CHECK(!UiAtlas::HasSprite("late") && atlas.FindSprite("late") == nullptr);
}

TEST(UiAtlas, TakesSpriteJobsUntilItIsBuiltAndNamesThemWithoutBuilding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AddSpriteChecks();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace swathe
