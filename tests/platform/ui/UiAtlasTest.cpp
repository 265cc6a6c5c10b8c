// The generated atlas: its sprites painted where they are placed, sliced panels;
// and adding sprites to it: which jobs it takes, and that it takes none once
// built. Adding changes the process-wide atlas, so those run in a fresh copy of
// the test program, where the atlas is not built yet.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "TestSprites.hpp"
#include "platform/base/Log.hpp"
#include "platform/ui/UiAtlas.hpp"
#include "platform/ui/UiLayout.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {
namespace {

// The checks run in a death test's child process, where the exit code is what the parent test
// looks at, so a failed check ends the process with 1. The do/while wrapper makes the macro a
// single statement.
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

  // Clearing first means the message looked for below can only come from the refusals that follow.
  Log::ClearCapture();
  FRESH_CHECK(!UiAtlas::AddSprite({"", 8, 8, {}, fill}));
  FRESH_CHECK(!UiAtlas::AddSprite({"red", 8, 8, {}, fill}));
  FRESH_CHECK(!UiAtlas::AddSprite({"panel", 8, 8, {}, fill}));  // the toolkit's own
  FRESH_CHECK(Log::Contains("ui: sprite \"panel\" is added twice"));
  FRESH_CHECK(!UiAtlas::AddSprite({"flat", 8, 0, {}, fill}));
  // One texel over the limit is refused, while "biggest" below, exactly at the limit, is taken.
  FRESH_CHECK(!UiAtlas::AddSprite({"huge", UiAtlas::kMaxSpriteSize + 1, 8, {}, fill}));
  FRESH_CHECK(!UiAtlas::AddSprite({"blank", 8, 8, {}, nullptr}));
  FRESH_CHECK(!UiAtlas::HasSprite("flat") && !UiAtlas::HasSprite("blank"));
  FRESH_CHECK(UiAtlas::AddSprite({"biggest", UiAtlas::kMaxSpriteSize, 4, {}, fill}));

  // This first Get builds the atlas, so every sprite that should be accepted has to be added above
  // it.
  const UiAtlas& atlas = UiAtlas::Get();
  const SpriteInfo* red = atlas.FindSprite("red");
  FRESH_CHECK(red && red->w == 10 && red->h == 6 && red->sliced());
  // Texel takes atlas coordinates, so the sprite's own (5, 3), the middle of 10x6, is offset by
  // where it was placed.
  FRESH_CHECK(atlas.Texel(red->x + 5, red->y + 3) == (Color{1, 0, 0, 1}));
  FRESH_CHECK(atlas.FindSprite("biggest") != nullptr);
  FRESH_CHECK(atlas.FindSprite("huge") == nullptr);

  // Name, size and painter are all valid here; only the timing is left as a reason to refuse it.
  FRESH_CHECK(!UiAtlas::AddSprite({"late", 8, 8, {}, fill}));
  FRESH_CHECK(Log::Contains(
      "ui: sprite \"late\" comes after the atlas was built; sprites are added at boot"));
  FRESH_CHECK(!UiAtlas::HasSprite("late") && atlas.FindSprite("late") == nullptr);
}

TEST(UiAtlas, TakesSpriteJobsUntilItIsBuiltAndNamesThemWithoutBuilding) {
  // The threadsafe style starts the test program again for the child. A plain fork would inherit
  // an atlas that an earlier test in this process had already built.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AddSpriteChecks();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Atlas, AddedSpritesArePaintedWhereTheyArePlaced) {
  const UiAtlas& atlas = UiAtlas::Get();
  // Holds the red and alpha bytes of each disc. A set drops duplicates, so its size equals the
  // number of discs only if no two are painted alike.
  std::set<std::vector<uint8_t>> seen;
  for (int i = 1; i <= test::kTestDiscs; ++i) {
    const std::string name = "test_disc_" + std::to_string(i);
    const SpriteInfo* s = atlas.FindSprite(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_TRUE(UiAtlas::HasSprite(name));
    EXPECT_EQ(s->w, 48);
    EXPECT_EQ(s->h, 48);
    std::vector<uint8_t> px;
    int opaque = 0;
    for (int y = 0; y < s->h; ++y) {
      for (int x = 0; x < s->w; ++x) {
        Color c = atlas.Texel(s->x + x, s->y + y);
        px.push_back(static_cast<uint8_t>(c.r * 255));
        px.push_back(static_cast<uint8_t>(c.a * 255));
        opaque += c.a > 0.9f;
      }
    }
    // For 48x48 the count must lie between 576 and 2304; a plain disc of radius 20 covers about
    // 1257.
    EXPECT_GT(opaque, s->w * s->h / 4) << name << " is drawn";
    EXPECT_LT(opaque, s->w * s->h) << name << " has a shape, not a square";
    seen.insert(px);
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(test::kTestDiscs)) << "every sprite is its own";
  for (const char* name : {"white", "panel", "panel_outline", "button", "pill", "bar_bg",
                           "bar_fill", "circle", "ring", "glow"}) {
    EXPECT_TRUE(UiAtlas::HasSprite(name)) << name << ", one of the toolkit's own";
    EXPECT_NE(atlas.FindSprite(name), nullptr) << name;
  }
  // The discs are numbered from 1, so 0 is a name nobody added.
  EXPECT_FALSE(UiAtlas::HasSprite("test_disc_0"));
  EXPECT_EQ(atlas.FindSprite("test_disc_0"), nullptr);
  const SpriteInfo& white = atlas.white();
  EXPECT_EQ(atlas.Texel(white.x + 2, white.y + 2), (Color{1, 1, 1, 1}));
}

TEST(Atlas, SlicedPanelStretchesOnlyItsMiddle) {
  const SpriteInfo* panel = UiAtlas::Get().FindSprite("panel");
  ASSERT_NE(panel, nullptr);
  UiImage img;
  img.sprite = SpriteName("panel");
  img.imageType = ImageType::Sliced;
  UiNode node;
  node.lo = {-300, -100};
  node.hi = {300, 100};
  UiMesh mesh;
  img.Build(mesh, node);
  // Nine cells of two triangles each, with no shared vertices, make 54.
  EXPECT_EQ(mesh.vertices.size(), 9u * 6u);
  // The left column keeps the border's width.
  float minX = 1e9f, secondX = 1e9f;
  for (const UiVertex& v : mesh.vertices) minX = std::min(minX, v.x);
  // Finds the next column of vertices; the 0.01 margin skips those that sit on the left edge
  // itself.
  for (const UiVertex& v : mesh.vertices) {
    if (v.x > minX + 0.01f) secondX = std::min(secondX, v.x);
  }
  EXPECT_FLOAT_EQ(minX, -300.0f);
  EXPECT_FLOAT_EQ(secondX - minX, panel->borderL);

  img.imageType = ImageType::Filled;
  // The node is 600 wide, so a quarter fill covers 150 units and ends at -300 + 150 = -150.
  img.fillAmount = 0.25f;
  // Emptied so that the count below covers the filled quad alone.
  mesh.vertices.clear();
  img.Build(mesh, node);
  ASSERT_EQ(mesh.vertices.size(), 6u);
  float maxX = -1e9f;
  for (const UiVertex& v : mesh.vertices) maxX = std::max(maxX, v.x);
  EXPECT_FLOAT_EQ(maxX, -150.0f);
}

}  // namespace
}  // namespace swathe
