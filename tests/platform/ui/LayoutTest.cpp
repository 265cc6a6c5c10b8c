// Label layout, the generated atlas, sliders and the world-space plates.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <set>

#include "TestSprites.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/ui/UiLayout.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {
namespace {

// Checks text measuring, glyph and image quads, atlas contents, slider clamping and camera
// projection by comparing computed numbers. Label and image tests measure through LabelWidth or
// pass a UiNode to Build and read the vertices left in a UiMesh. The plate tests share a fixture:
// SetUp makes the camera and a world-space canvas, Plate adds objects under it, LayoutCanvas fills
// a node list and NodeOf finds an object's entry.
float LabelWidth(const std::string& text, float size, bool bold = false) {
  Label l;
  l.text = text;
  l.fontSize = size;
  l.bold = bold;
  return l.PreferredWidth();
}

// Mostly compares widths with each other, so little depends on exact glyph metrics; only the 100
// to 300 range and the empty string use fixed values.
TEST(LabelLayout, WidthFollowsTextAndSize) {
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
  EXPECT_GT(LabelWidth("caf\xC3\xA9", 40), LabelWidth("caf", 40)) << "UTF-8 Latin-1 letters";
}

TEST(LabelLayout, WrappingBreaksAtSpacesWithinTheWidth) {
  Label l;
  l.text = "one two three";
  l.fontSize = 40;
  l.wrap = true;
  // Fits "one two" with 2 units to spare but not the third word, so the break must fall at the
  // second space.
  const float max = LabelWidth("one two", 40) + 2;
  auto lines = l.LayoutLines(max);
  ASSERT_EQ(lines.size(), 2u);
  // 7 and 5 make 12 of the text's 13 characters: the space at the break belongs to neither line.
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
  // The rect is 800 by 100 units; at half scale around (500, 300) it covers x 300 to 700 and y 275
  // to 325 in pixels.
  UiNode node;
  node.origin = {500, 300};
  node.scale = {0.5f, 0.5f};
  node.lo = {-400, -50};
  node.hi = {400, 50};
  // Returns the bounds of the built vertices as left, right, top, bottom; screen y grows
  // downwards, so the smallest y is the top.
  auto extent = [&](TextAnchor a) {
    Label l;
    l.text = "Hello";
    l.fontSize = 40;
    l.alignment = a;
    UiMesh mesh;
    l.Build(mesh, node);
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const UiVertex& v : mesh.vertices) {
      x0 = std::min(x0, v.x);
      x1 = std::max(x1, v.x);
      y0 = std::min(y0, v.y);
      y1 = std::max(y1, v.y);
    }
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
  // Two glyphs with a shadow each make four quads, stored shadow, glyph, shadow, glyph. Vertex 6
  // therefore opens the first letter's own quad and matches the corner at vertex 0.
  ASSERT_EQ(mesh.vertices.size(), 4u * 6u);
  const UiVertex& shadow = mesh.vertices[0];
  const UiVertex& glyph = mesh.vertices[6];
  EXPECT_FLOAT_EQ(shadow.x - glyph.x, 1.5f) << "3 units right at half scale";
  EXPECT_FLOAT_EQ(shadow.y - glyph.y, 1.5f) << "and 3 units down";
  EXPECT_EQ(shadow.r, 0);
  // 0.5 x 255 is 127.5, so alpha is rounded up, not cut to 127.
  EXPECT_EQ(shadow.a, 128);
  EXPECT_EQ(glyph.r, 255) << "the glyph itself comes after, on top";
}

TEST(Atlas, AddedSpritesArePaintedWhereTheyArePlaced) {
  const UiAtlas& atlas = UiAtlas::Get();
  std::set<std::vector<uint8_t>> seen;
  for (int i = 1; i <= test::kTestDiscs; ++i) {
    const std::string name = "test_disc_" + std::to_string(i);
    const SpriteInfo* s = atlas.FindSprite(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_TRUE(UiAtlas::HasSprite(name));
    EXPECT_EQ(s->w, 48);
    EXPECT_EQ(s->h, 48);
    // Holds only red and alpha, so sprites that differ in green or blue alone would count as
    // equal. The set drops equal images, and its size then falls short of the disc count.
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
    // Of 48 x 48 = 2304 texels, more than 576 but not all must be nearly opaque.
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
  EXPECT_EQ(mesh.vertices.size(), 9u * 6u);
  // The left column keeps the border's width.
  float minX = 1e9f, secondX = 1e9f;
  // The first pass finds the left edge, the second the next distinct x, where the left column
  // ends. The 0.01 margin skips vertices lying on the edge itself.
  for (const UiVertex& v : mesh.vertices) minX = std::min(minX, v.x);
  for (const UiVertex& v : mesh.vertices) {
    if (v.x > minX + 0.01f) secondX = std::min(secondX, v.x);
  }
  EXPECT_FLOAT_EQ(minX, -300.0f);
  EXPECT_FLOAT_EQ(secondX - minX, panel->borderL);

  img.imageType = ImageType::Filled;
  img.fillAmount = 0.25f;
  mesh.vertices.clear();
  img.Build(mesh, node);
  ASSERT_EQ(mesh.vertices.size(), 6u);
  float maxX = -1e9f;
  for (const UiVertex& v : mesh.vertices) maxX = std::max(maxX, v.x);
  // A quarter of the 600-unit width, from the left: -300 + 0.25 x 600 = -150.
  EXPECT_FLOAT_EQ(maxX, -150.0f);
}

TEST(SliderValue, ClampedIntoZeroToOne) {
  Slider s;
  // Infinity must give 0, unlike the finite 3, which clamps to 1. The cases share one slider in
  // order: NaN follows a stored 1, so a SetValue that merely ignored it would fail.
  for (auto [in, out] : std::vector<std::pair<float, float>>{
           {0.5f, 0.5f}, {-1, 0}, {3, 1}, {1, 1}, {NAN, 0}, {INFINITY, 0}}) {
    s.SetValue(in);
    EXPECT_EQ(s.value(), out) << in;
  }
}

// ---- world-space plates ----

class WorldPlates : public ::testing::Test {
 protected:
  // The camera sits at the world origin looking along +z, left-handed, so a point (0, 0, z) in
  // front of it lands at the screen centre, (640, 360).
  void SetUp() override {
    view.width = 1280;
    view.height = 720;
    view.hasCamera = true;
    view.view = glm::lookAtLH(Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(0, 1, 0));
    view.projection = glm::perspectiveLH_NO(glm::radians(60.0f), 1280.0f / 720.0f, 0.1f, 500.0f);
    layer = scene.CreateObject("Nameplates");
    canvas = layer->AddComponent<Canvas>();
    canvas->renderMode = CanvasMode::WorldSpace;
  }
  // The 0.01 scale turns the text's 100-unit rect into one world unit. The plate itself has no
  // UiRect; its child(0) is the text that carries the size.
  GameObject* Plate(Vec3 at) {
    GameObject* p = scene.CreateObject("Plate", layer);
    p->transform().SetLocalScale({0.01f, 0.01f, 0.01f});
    p->transform().SetPosition(at);
    GameObject* text = scene.CreateObject("Name", p);
    text->AddComponent<UiRect>()->size = {100, 100};
    text->AddComponent<Label>()->text = "You";
    return p;
  }
  // The result points into the vector, so it holds only until the list is cleared or refilled;
  // null means the object has no node.
  const UiNode* NodeOf(const std::vector<UiNode>& nodes, const GameObject* go) {
    for (const UiNode& n : nodes)
      if (n.object == go) return &n;
    return nullptr;
  }

  Scene scene;
  FrameView view;
  GameObject* layer = nullptr;
  Canvas* canvas = nullptr;
};

TEST_F(WorldPlates, PlatesLandOnTheProjectedPointAtPerspectiveSize) {
  GameObject* ahead = Plate({0, 0, 10});
  GameObject* right = Plate({5, 0, 10});
  GameObject* behind = Plate({0, 0, -10});
  std::vector<UiNode> nodes;
  LayoutCanvas(*canvas, {1280, 720}, &view, nodes);
  const UiNode* a = NodeOf(nodes, ahead->child(0));
  ASSERT_NE(a, nullptr);
  EXPECT_NEAR(a->origin.x, 640.0f, 0.01f);
  EXPECT_NEAR(a->origin.y, 360.0f, 0.01f);
  // 100 units x 0.01 = 1 world unit at 10 units away.
  const float ppu = 360.0f / std::tan(glm::radians(30.0f)) / 10.0f;
  // 360 / tan(30 degrees) is about 623.5, so one world unit at distance 10 spans about 62.4
  // pixels.
  EXPECT_NEAR(a->screenRect().max.x - a->screenRect().min.x, ppu, 0.05f);
  const UiNode* r = NodeOf(nodes, right->child(0));
  ASSERT_NE(r, nullptr);
  EXPECT_GT(r->origin.x, 640.0f) << "+x is to the right on screen";
  EXPECT_EQ(NodeOf(nodes, behind), nullptr) << "plates behind the camera are not drawn";
  GameObject* far = Plate({0, 0, 40});
  nodes.clear();
  LayoutCanvas(*canvas, {1280, 720}, &view, nodes);
  // Subtracting the vector's start turns each pointer into a place in the layout order. The far
  // plate was created last yet must come first, so creation order is not enough.
  EXPECT_LT(NodeOf(nodes, far) - nodes.data(), NodeOf(nodes, ahead) - nodes.data())
      << "far plates are laid out (and drawn) first, so near ones cover them";
  EXPECT_EQ(NodeOf(nodes, behind->child(0)), nullptr);
}

TEST_F(WorldPlates, AnchoredPlateFollowsItsTargetAndScreenCanvasIgnoresCamera) {
  GameObject* car = scene.CreateObject("Car");
  car->transform().SetPosition({0, -1, 20});
  // This position is well off the view axis, so only the anchor can bring the plate to the centre:
  // (0, -1, 20) + (0, 1, 0) = (0, 0, 20), straight ahead.
  GameObject* plate = Plate({100, 100, 100});
  auto* anchor = plate->AddComponent<WorldAnchor>();
  anchor->target = Ref<GameObject>(car);
  anchor->worldOffset = {0, 1, 0};
  std::vector<UiNode> nodes;
  LayoutCanvas(*canvas, {1280, 720}, &view, nodes);
  const UiNode* n = NodeOf(nodes, plate);
  ASSERT_NE(n, nullptr);
  EXPECT_NEAR(n->origin.x, 640.0f, 0.01f);
  EXPECT_NEAR(n->origin.y, 360.0f, 0.01f) << "the car's position plus the offset";

  anchor->hideWithoutTarget = true;
  // The car is gone before the next layout runs; with the flag set, the plate must drop out
  // instead of staying at its last place.
  scene.DestroyImmediate(car);
  nodes.clear();
  LayoutCanvas(*canvas, {1280, 720}, &view, nodes);
  EXPECT_EQ(NodeOf(nodes, plate), nullptr);

  nodes.clear();
  FrameView none;
  LayoutCanvas(*canvas, {1280, 720}, &none, nodes);
  EXPECT_TRUE(nodes.empty()) << "no camera, no plates";
}

}  // namespace
}  // namespace swathe
