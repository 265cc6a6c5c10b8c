// Label layout and sliders.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/UiLayout.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {
namespace {

// Measures a label with default settings apart from the three passed in, without a node or a rect.
// The tests compare its results with each other rather than with fixed widths, so they hold if the
// font's exact metrics change.
float LabelWidth(const std::string& text, float size, bool bold = false) {
  Label l;
  l.text = text;
  l.fontSize = size;
  l.bold = bold;
  return l.PreferredWidth();
}

TEST(LabelLayout, WidthFollowsTextAndSize) {
  // ASSERT stops the test here, since no width below means anything unless both fonts are loaded.
  ASSERT_TRUE(UiAtlas::Get().font(false).loaded());
  ASSERT_TRUE(UiAtlas::Get().font(true).loaded());
  const float w40 = LabelWidth("Lv.5 unlock", 40);
  EXPECT_GT(w40, 100.0f);
  EXPECT_LT(w40, 300.0f);
  EXPECT_NEAR(LabelWidth("Lv.5 unlock", 80), 2 * w40, 0.01f) << "width grows with the size";
  EXPECT_LT(LabelWidth("iii", 40), LabelWidth("WWW", 40));
  EXPECT_GT(LabelWidth("Level 12", 40, true), LabelWidth("Level 12", 40)) << "bold is wider";
  EXPECT_FLOAT_EQ(LabelWidth("AB\nABCD", 40), LabelWidth("ABCD", 40)) << "the widest line";
  EXPECT_EQ(LabelWidth("", 40), 0.0f);
  // The two escaped bytes are one code point, U+00E9, and it must add width of its own.
  EXPECT_GT(LabelWidth("caf\xC3\xA9", 40), LabelWidth("caf", 40)) << "UTF-8 Latin-1 letters";
}

TEST(LabelLayout, WrappingBreaksAtSpacesWithinTheWidth) {
  Label l;
  l.text = "one two three";
  l.fontSize = 40;
  l.wrap = true;
  // Two units of slack let "one two" fit, while "three" has to go to the next line. The counts
  // below, 7 and 5, show that the space at the break belongs to neither line.
  const float max = LabelWidth("one two", 40) + 2;
  auto lines = l.LayoutLines(max);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].codepoints.size(), 7u);
  EXPECT_EQ(lines[1].codepoints.size(), 5u);
  for (const auto& line : lines) EXPECT_LE(line.width, max);
  l.text = "unbreakablewordhere";
  lines = l.LayoutLines(LabelWidth("unbreak", 40));
  EXPECT_GE(lines.size(), 2u) << "a word longer than the line is cut";
  for (const auto& line : lines) EXPECT_LE(line.width, LabelWidth("unbreak", 40) + 0.01f);
}

// Built glyph quads sit where the alignment says, in screen pixels.
TEST(LabelLayout, AlignmentPlacesTheGlyphs) {
  // On screen this rect spans x = 500 ± 400 * 0.5, so 300 to 700, and y = 300 ± 50 * 0.5, so 275
  // to 325. The expected edges below come from these numbers.
  UiNode node;
  node.origin = {500, 300};
  node.scale = {0.5f, 0.5f};
  node.lo = {-400, -50};
  node.hi = {400, 50};
  auto extent = [&](TextAnchor a) {
    Label l;
    l.text = "Hello";
    l.fontSize = 40;
    l.alignment = a;
    UiMesh mesh;
    l.Build(mesh, node);
    // The bounds start inside out, so the first vertex replaces all four.
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const UiVertex& v : mesh.vertices) {
      x0 = std::min(x0, v.x);
      x1 = std::max(x1, v.x);
      y0 = std::min(y0, v.y);
      y1 = std::max(y1, v.y);
    }
    // Each glyph is two triangles, six vertices.
    EXPECT_EQ(mesh.vertices.size(), 5u * 6u);
    return std::array<float, 4>{x0, x1, y0, y1};
  };
  const float w = LabelWidth("Hello", 40) * 0.5f;  // pixels
  auto left = extent(TextAnchor::MiddleLeft);
  auto right = extent(TextAnchor::MiddleRight);
  auto centre = extent(TextAnchor::MiddleCenter);
  EXPECT_NEAR(left[0], 300.0f, 3.0f) << "starts at the rect's left edge";
  EXPECT_NEAR(right[1], 700.0f, 3.0f) << "ends at the right edge";
  EXPECT_NEAR((centre[0] + centre[1]) * 0.5f, 500.0f, 3.0f);
  EXPECT_NEAR(left[1] - left[0], w, 4.0f);
  // 280 to 320 is tighter than the rect's own 275 to 325, so merely staying inside the rect isn't
  // enough.
  EXPECT_GT(centre[2], 300.0f - 20.0f);
  EXPECT_LT(centre[3], 300.0f + 20.0f) << "vertically centred";
  auto top = extent(TextAnchor::UpperCenter);
  EXPECT_NEAR(top[2], 275.0f, 6.0f) << "caps start near the rect's top edge";
}

TEST(LabelLayout, ShadowDrawsEachGlyphOffsetBehindIt) {
  UiNode node;
  node.origin = {100, 100};
  node.scale = {0.5f, 0.5f};
  node.lo = {-200, -50};
  node.hi = {200, 50};
  Label l;
  l.text = "AB";
  l.shadowColor = Color{0, 0, 0, 0.5f};
  UiMesh mesh;
  l.Build(mesh, node);
  // Two letters, each drawn once as shadow and once as glyph, make four quads.
  ASSERT_EQ(mesh.vertices.size(), 4u * 6u);
  const UiVertex& shadow = mesh.vertices[0];
  // Vertex 6 is the same corner of the next quad, so the difference from vertex 0 is the shadow's
  // offset alone.
  const UiVertex& glyph = mesh.vertices[6];
  EXPECT_FLOAT_EQ(shadow.x - glyph.x, 1.5f) << "3 units right at half scale";
  EXPECT_FLOAT_EQ(shadow.y - glyph.y, 1.5f) << "and 3 units down";
  EXPECT_EQ(shadow.r, 0);
  // 0.5 * 255 = 127.5, rounded up.
  EXPECT_EQ(shadow.a, 128);
  EXPECT_EQ(glyph.r, 255) << "the glyph itself comes after, on top";
}

TEST(SliderValue, ClampedIntoZeroToOne) {
  Slider s;
  // One slider takes all the values in turn: NAN follows 1, so it must set 0 and not keep the old
  // value. INFINITY gives 0 too, unlike the finite 3, which clamps to 1.
  for (auto [in, out] : std::vector<std::pair<float, float>>{
           {0.5f, 0.5f}, {-1, 0}, {3, 1}, {1, 1}, {NAN, 0}, {INFINITY, 0}}) {
    s.SetValue(in);
    EXPECT_EQ(s.value(), out) << in;
  }
}

}  // namespace
}  // namespace swathe
