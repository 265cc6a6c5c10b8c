// The colour-blind palettes, on the whole game booted from the real assets:
// under each kind of vision (simulated) the crops, pads, fences and ground
// stay apart by brightness; the comfort panel's button applies a mode to
// every drawn object at once, stores it and a relaunch reads it back; off
// draws every object in its own colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "art/CropMeshes.hpp"
#include "core/ColourModes.hpp"
#include "core/ComfortSettings.hpp"
#include "platform/render/MeshRenderer.hpp"
#include "platform/render/Meshes.hpp"
#include "platform/render/RenderWorld.hpp"
#include "support/GameScreensFixture.hpp"

namespace swathe::test {
namespace {

constexpr ColourMode kModes[] = {ColourMode::Protan, ColourMode::Deutan, ColourMode::Tritan};
// Lighter / darker, on relative luminance: what sets two things apart at a glance.
constexpr float kMinContrast = 1.5f;

Color Hex(int hex) {
  return Color{((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f,
               1};
}

// A crop look's average colour, as its vertices carry it.
Color MeanColour(const MeshData& mesh) {
  double r = 0, g = 0, b = 0;
  for (const MeshVertex& v : mesh.vertices) {
    r += v.color[0];
    g += v.color[1];
    b += v.color[2];
  }
  const double n = 255.0 * static_cast<double>(mesh.vertices.size());
  return Color{static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n), 1};
}

std::vector<Color> CropLooks() {
  std::vector<Color> looks;
  for (const char* kind : kCropKinds)
    for (const char* look : {"_a", "_b", "_c"}) {
      const MeshId id = MeshLibrary::Find(std::string(kind) + look);
      EXPECT_NE(id, kNoMesh) << kind << look;
      if (id != kNoMesh) looks.push_back(MeanColour(MeshLibrary::Get(id)));
    }
  return looks;
}

class ColourModesTest : public ScreensTest {
 protected:
  void TearDown() override {
    ColourModes::Set(ColourMode::Off);
    ScreensTest::TearDown();
  }
  // The colour the render world holds for `r` (what the GPU is sent).
  static Color Drawn(const MeshRenderer& r) {
    for (const MeshEntry& e : RenderWorld::Get().meshes)
      if (e.owner == &r)
        return Color{e.instance.color[0], e.instance.color[1], e.instance.color[2]};
    ADD_FAILURE() << "not drawn";
    return {};
  }
  static bool Same(const Color& a, const Color& b) {
    return std::abs(a.r - b.r) < 1e-5f && std::abs(a.g - b.g) < 1e-5f &&
           std::abs(a.b - b.b) < 1e-5f;
  }
  std::string ColourLabel() {
    return game->scene()
        .Find("UI/ComfortPanel/Window/Colours/Value/Text")
        ->GetComponent<Label>()
        ->text;
  }
};

TEST_F(ColourModesTest, EveryKindOfVisionTellsCropsPadsFencesAndGroundApartByBrightness) {
  const std::vector<Color> crops = CropLooks();
  ASSERT_EQ(crops.size(), kCropKinds.size() * 3);
  // The authored colours of the track's pieces, as the segment templates use them.
  const struct {
    const char* what;
    ColourRole role;
    int hex;
  } ground[] = {{"field", ColourRole::Ground, 0x7dc94a},
                {"verge", ColourRole::Ground, 0x56ad3a},
                {"stripe", ColourRole::Ground, 0x8ad455},
                {"soil", ColourRole::Ground, 0xc99a52}};
  const Color padPlate = Hex(0xffd21f), padArrow = Hex(0xff5a1f), fenceRail = Hex(0xffffff),
              fencePost = Hex(0xf4f1e8), fenceRed = Hex(0xff3348);

  auto seen = [](ColourMode mode, ColourRole role, const Color& authored) {
    return ColourModes::Luminance(
        ColourModes::Simulate(mode, ColourModes::Recolour(mode, role, authored)));
  };
  for (ColourMode mode : kModes) {
    SCOPED_TRACE(ColourModes::Name(mode));
    const float pad = seen(mode, ColourRole::Pad, padPlate);
    const float fences[] = {seen(mode, ColourRole::Fence, fenceRail),
                            seen(mode, ColourRole::Fence, fencePost)};
    // The pad's arrow stands out of its plate: a shape, whatever the hue.
    EXPECT_GE(ColourModes::Contrast(pad, seen(mode, ColourRole::PadArrow, padArrow)), 4.0f);
    // A barrier's red boards stripe against its white ones.
    EXPECT_GE(ColourModes::Contrast(seen(mode, ColourRole::FenceDark, fenceRed), fences[0]), 4.0f);
    for (float fence : fences) EXPECT_GE(ColourModes::Contrast(pad, fence), kMinContrast);
    for (const auto& g : ground) {
      const float l = seen(mode, g.role, Hex(g.hex));
      EXPECT_GE(ColourModes::Contrast(pad, l), kMinContrast) << "pad on " << g.what;
      for (float fence : fences)
        EXPECT_GE(ColourModes::Contrast(fence, l), kMinContrast) << "fence on " << g.what;
    }
    for (size_t i = 0; i < crops.size(); ++i) {
      const float crop = seen(mode, ColourRole::Crop, crops[i]);
      const char* kind = kCropKinds[i / 3];
      for (const auto& g : ground)
        EXPECT_GE(ColourModes::Contrast(crop, seen(mode, g.role, Hex(g.hex))), kMinContrast)
            << kind << " on " << g.what;
      EXPECT_GE(ColourModes::Contrast(crop, pad), kMinContrast) << kind << " by a pad";
      for (float fence : fences)
        EXPECT_GE(ColourModes::Contrast(crop, fence), kMinContrast) << kind << " by a fence";
    }
  }
  // The HUD's bars (fill #4fd35a in a #10162a track) keep their brightness
  // apart under every kind of vision, without a palette of their own.
  for (ColourMode mode : kModes) {
    const float fill = ColourModes::Luminance(ColourModes::Simulate(mode, Hex(0x4fd35a)));
    const float track = ColourModes::Luminance(ColourModes::Simulate(mode, Hex(0x10162a)));
    EXPECT_GE(ColourModes::Contrast(fill, track), 4.0f) << ColourModes::Name(mode);
  }
  // What the palettes mend: the authored look puts some crops as bright as
  // the field they grow in, for everyone.
  int close = 0;
  for (ColourMode mode : kModes)
    for (const Color& c : crops)
      close +=
          ColourModes::Contrast(
              ColourModes::Luminance(ColourModes::Simulate(mode, c)),
              ColourModes::Luminance(ColourModes::Simulate(mode, Hex(0xc99a52)))) < kMinContrast;
  EXPECT_GT(close, 0);
}

TEST_F(ColourModesTest, TheSimulationKeepsGreysAndLosesWhatEachKindCannotSee) {
  // A grey is seen as the same grey by everyone.
  for (ColourMode mode : kModes)
    for (float v : {0.0f, 0.25f, 0.5f, 1.0f}) {
      const Color s = ColourModes::Simulate(mode, Color{v, v, v, 1});
      EXPECT_NEAR(s.r, v, 0.01f);
      EXPECT_NEAR(s.g, v, 0.01f);
      EXPECT_NEAR(s.b, v, 0.01f);
    }
  auto apart = [](ColourMode mode, int a, int b) {
    const Color x = ColourModes::Simulate(mode, Hex(a)), y = ColourModes::Simulate(mode, Hex(b));
    return std::abs(x.r - y.r) + std::abs(x.g - y.g) + std::abs(x.b - y.b);
  };
  // Red and green of the same brightness to normal vision: the red-green kinds
  // see them far closer than the blue-yellow kind does.
  const int red = 0xd05040, green = 0x6a8a2a;
  EXPECT_LT(apart(ColourMode::Protan, red, green), apart(ColourMode::Tritan, red, green) * 0.5f);
  EXPECT_LT(apart(ColourMode::Deutan, red, green), apart(ColourMode::Tritan, red, green) * 0.5f);
  // Blue and green for the blue-yellow kind.
  const int blue = 0x3a7ad0, teal = 0x2a9a8a;
  EXPECT_LT(apart(ColourMode::Tritan, blue, teal), apart(ColourMode::Protan, blue, teal));
  EXPECT_FLOAT_EQ(ColourModes::Contrast(ColourModes::Luminance(Hex(0xffffff)),
                                        ColourModes::Luminance(Hex(0x000000))),
                  21.0f);
}

TEST_F(ColourModesTest, TheComfortButtonRedrawsEveryPieceAtOnceAndARelaunchKeepsIt) {
  ASSERT_TRUE(Tap("ButtonSetting"));
  ASSERT_TRUE(Tap("ButtonComfort"));
  Frames(10);
  EXPECT_EQ(ColourLabel(), "Off");
  const std::vector<MeshRenderer*> renderers = All<MeshRenderer>();
  auto drawnRenderers = [&] {
    std::vector<MeshRenderer*> out;
    for (MeshRenderer* r : renderers)
      if (r->registered()) out.push_back(r);
    return out;
  };
  const std::vector<MeshRenderer*> drawn = drawnRenderers();
  ASSERT_GT(drawn.size(), 1000u);
  for (MeshRenderer* r : drawn) ASSERT_TRUE(Same(Drawn(*r), r->color)) << "off draws as authored";

  ASSERT_TRUE(Tap("ButtonColourMode"));
  EXPECT_EQ(ColourLabel(), "Protan");
  EXPECT_EQ(game->scene().Find("UI/ComfortPanel")->activeInHierarchy(), true);
  int roles[7] = {};
  for (MeshRenderer* r : drawn) {
    const ColourRole role = ColourModes::RoleOf(*r);
    ++roles[static_cast<int>(role)];
    EXPECT_TRUE(Same(Drawn(*r), ColourModes::Recolour(ColourMode::Protan, role, r->color)));
  }
  for (ColourRole role : {ColourRole::Ground, ColourRole::Crop, ColourRole::Pad,
                          ColourRole::PadArrow, ColourRole::Fence, ColourRole::FenceDark})
    EXPECT_GT(roles[static_cast<int>(role)], 0) << "role " << static_cast<int>(role);
  EXPECT_GT(roles[static_cast<int>(ColourRole::Other)], 0) << "vehicles and scenery keep theirs";
  // Pieces of each role really change (the palette is not the authored look).
  int changed = 0;
  for (MeshRenderer* r : drawn) changed += !Same(Drawn(*r), r->color);
  EXPECT_GT(changed, roles[static_cast<int>(ColourRole::Crop)]);

  // Stored at once; a relaunch draws the new track in the stored mode.
  {
    StoreOpenResult s = Store::Open(dir.path());
    ASSERT_TRUE(s.store);
    EXPECT_EQ(s.store->GetInt("ColourMode", -1), 1);
  }
  ASSERT_TRUE(Tap("ButtonColourMode"));
  EXPECT_EQ(ColourLabel(), "Deutan");
  ColourModes::Set(ColourMode::Off);  // what a fresh process starts with
  Boot();
  EXPECT_EQ(ColourModes::Current(), ColourMode::Deutan);
  int recoloured = 0;
  for (MeshRenderer* r : All<MeshRenderer>()) {
    if (!r->registered()) continue;
    const Color want = ColourModes::Recolour(ColourMode::Deutan, ColourModes::RoleOf(*r), r->color);
    EXPECT_TRUE(Same(Drawn(*r), want));
    recoloured += !Same(want, r->color);
  }
  EXPECT_GT(recoloured, 1000);

  // Round to off: everything is back in its own colour.
  ASSERT_TRUE(Tap("ButtonSetting"));
  ASSERT_TRUE(Tap("ButtonComfort"));
  ASSERT_TRUE(Tap("ButtonColourMode"));
  EXPECT_EQ(ColourLabel(), "Tritan");
  ASSERT_TRUE(Tap("ButtonColourMode"));
  EXPECT_EQ(ColourLabel(), "Off");
  for (MeshRenderer* r : All<MeshRenderer>())
    if (r->registered()) {
      EXPECT_TRUE(Same(Drawn(*r), r->color));
    }
  StoreOpenResult s = Store::Open(dir.path());
  ASSERT_TRUE(s.store);
  EXPECT_EQ(s.store->GetInt("ColourMode", -1), 0);
}

TEST_F(ColourModesTest, StoredModesOutOfRangeReadAsOff) {
  StoreOpenResult s = Store::Open(dir.path());
  ASSERT_TRUE(s.store);
  for (int bad : {-1, 4, 1 << 30}) {
    ColourModes::Set(ColourMode::Tritan);
    s.store->SetInt("ColourMode", bad);
    ComfortSettings::Load(*s.store);
    EXPECT_EQ(ColourModes::Current(), ColourMode::Off) << bad;
  }
  s.store->SetInt("ColourMode", 3);
  ComfortSettings::Load(*s.store);
  EXPECT_EQ(ColourModes::Current(), ColourMode::Tritan);
  ComfortSettings::ResetToDefaults();
}

}  // namespace
}  // namespace swathe::test
