/*
 * Swaps the authored colours of track pieces for a palette chosen by colour mode, at the moment
 * the renderer asks for them. Install hooks into RenderWorld; the hook finds a piece's role with
 * RoleOf and passes it to Recolour, while Set changes the shared mode and refreshes the world. The
 * renderer's own colour is never overwritten, so Off simply returns it. Simulate, Luminance and
 * Contrast are separate measuring helpers that don't touch the scene.
 */
#include "core/ColourModes.hpp"

#include <algorithm>
#include <cmath>

#include "platform/render/MeshRenderer.hpp"
#include "platform/render/RenderWorld.hpp"
#include "platform/scene/GameObject.hpp"
#include "track/WorldGrass.hpp"

namespace swathe {
namespace {

ColourMode gMode = ColourMode::Off;

constexpr Color Hex(int hex) {
  return Color{((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f,
               1.0f};
}

// The tolerance of 0.01 is about two and a half steps of 255, enough to absorb float rounding.
// Alpha is ignored, so a translucent piece still matches.
bool Near(const Color& a, int hex) {
  const Color b = Hex(hex);
  return std::abs(a.r - b.r) < 0.01f && std::abs(a.g - b.g) < 0.01f && std::abs(a.b - b.b) < 0.01f;
}

// The authored colours of the track's ground pieces.
constexpr int kField = 0x7dc94a, kVerge = 0x56ad3a, kBand = 0x8ad455, kSoil = 0xc99a52;
constexpr int kPadPlate = 0xffd21f, kPadArrow = 0xff5a1f;
constexpr int kFenceRed = 0xff3348, kFenceDark = 0x3a3f4a;

// The rows below fill this by position, so a reordered or inserted field must be matched in each
// row.
struct Palette {
  int field, verge, band, soil;
  int padPlate, padArrow;
  int fenceLight, fenceDark;
  float cropShade;  // multiplies the crops' own colours
};

// Indexed by mode; entry 0 (off) is never used.
constexpr Palette kPalettes[ColourModes::kCount] = {
    {},
    // Red-green, red weak: slate ground, gold plates.
    {0x5f7f99, 0x4a6a82, 0x6a7fa0, 0x857560, 0xe6c040, 0x1c1c22, 0xffffff, 0x1c1c22, 0.34f},
    // Red-green, green weak: bluer ground, a deeper gold.
    {0x537595, 0x4a6a82, 0x6d8aa3, 0x8a7a62, 0xe0b830, 0x1c1c22, 0xffffff, 0x1c1c22, 0.34f},
    // Blue-yellow: teal ground, coral plates.
    {0x4f8c88, 0x3c8080, 0x5a9290, 0x8c6f66, 0xff9e8c, 0x1c1c22, 0xffffff, 0x1c1c22, 0.34f},
};

float ToLinear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float ToSrgb(float c) {
  // The simulation matrices can leave the 0..1 range: pure green under Protan gives 1.05 for red
  // and -0.05 for blue, which become 1 and 0.
  c = std::clamp(c, 0.0f, 1.0f);
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

}  // namespace

ColourMode ColourModes::Current() { return gMode; }

void ColourModes::Set(ColourMode mode) {
  if (mode == gMode) return;
  // Stored before the refresh, because the recolour hook reads gMode and not an argument.
  gMode = mode;
  RenderWorld::Get().RefreshAll();
}

std::string ColourModes::Name(ColourMode mode) {
  switch (mode) {
    case ColourMode::Protan:
      return "Protan";
    case ColourMode::Deutan:
      return "Deutan";
    case ColourMode::Tritan:
      return "Tritan";
    case ColourMode::Off:
      break;
  }
  return "Off";
}

void ColourModes::Install() {
  RenderWorld::Get().recolour = [](const MeshRenderer& r) {
    // Leaving early also saves the walk up the parents for each renderer.
    if (gMode == ColourMode::Off) return r.color;
    return Recolour(gMode, RoleOf(r), r.color);
  };
}

// Walks from the renderer's object up through its parents, and the nearest tag or WorldGrass
// decides. Ground colours are compared only when none is found, so a green part inside a fence
// still counts as fence. The colour must be the authored one: a recoloured value would no longer
// match the constants.
ColourRole ColourModes::RoleOf(const MeshRenderer& renderer) {
  const GameObject* self = renderer.gameObject();
  for (const GameObject* g = self; g != nullptr; g = g->parent()) {
    if (g->CompareTag("AddSpeed"))
      return Near(renderer.color, kPadArrow) ? ColourRole::PadArrow : ColourRole::Pad;
    if (g->CompareTag("Fence"))
      return Near(renderer.color, kFenceRed) || Near(renderer.color, kFenceDark)
                 ? ColourRole::FenceDark
                 : ColourRole::Fence;
    if (g->GetComponent<WorldGrass>() != nullptr) return ColourRole::Crop;
  }
  const Color& c = renderer.color;
  if (Near(c, kField) || Near(c, kVerge) || Near(c, kBand) || Near(c, kSoil))
    return ColourRole::Ground;
  return ColourRole::Other;
}

Color ColourModes::Recolour(ColourMode mode, ColourRole role, const Color& authored) {
  const int index = static_cast<int>(mode);
  // Off and values outside the table leave the colour unchanged, so the empty first palette is
  // never read.
  if (index <= 0 || index >= kCount) return authored;
  const Palette& p = kPalettes[index];
  // Hex gives an alpha of 1, so the authored alpha is put back to keep translucent pieces
  // translucent.
  auto keepAlpha = [&](int hex) {
    Color c = Hex(hex);
    c.a = authored.a;
    return c;
  };
  switch (role) {
    case ColourRole::Ground:
      if (Near(authored, kVerge)) return keepAlpha(p.verge);
      if (Near(authored, kBand)) return keepAlpha(p.band);
      if (Near(authored, kSoil)) return keepAlpha(p.soil);
      // A ground colour that matches none of the three above is treated as field.
      return keepAlpha(p.field);
    case ColourRole::Crop:
      // Multiplying, instead of replacing, keeps the differences between crops: at 0.34, channels
      // of 0.5 and 1 become 0.17 and 0.34.
      return Color{authored.r * p.cropShade, authored.g * p.cropShade, authored.b * p.cropShade,
                   authored.a};
    case ColourRole::Pad:
      return keepAlpha(p.padPlate);
    case ColourRole::PadArrow:
      return keepAlpha(p.padArrow);
    case ColourRole::Fence:
      return keepAlpha(p.fenceLight);
    case ColourRole::FenceDark:
      return keepAlpha(p.fenceDark);
    case ColourRole::Other:
      break;
  }
  return authored;
}

Color ColourModes::Simulate(ColourMode mode, const Color& c) {
  // Rows of the full-strength simulation matrices on linear RGB.
  static constexpr float kMatrices[ColourModes::kCount][3][3] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0.152286f, 1.052583f, -0.204868f},
       {0.114503f, 0.786281f, 0.099216f},
       {-0.003882f, -0.048116f, 1.051998f}},
      {{0.367322f, 0.860646f, -0.227968f},
       {0.280085f, 0.672501f, 0.047413f},
       {-0.011820f, 0.042940f, 0.968881f}},
      {{1.255528f, -0.076749f, -0.178779f},
       {-0.078411f, 0.930809f, 0.147602f},
       {0.004733f, 0.691367f, 0.303900f}},
  };
  // Unlike Recolour, an out-of-range mode is clamped to the nearest entry; Off uses the identity
  // matrix.
  const int index = std::clamp(static_cast<int>(mode), 0, kCount - 1);
  const float lin[3] = {ToLinear(c.r), ToLinear(c.g), ToLinear(c.b)};
  float out[3];
  // The matrices apply to linear light, so each channel is decoded first and encoded again after.
  // Each row sums to about 1, which keeps greys grey.
  for (int row = 0; row < 3; ++row) {
    const float* m = kMatrices[index][row];
    out[row] = ToSrgb(m[0] * lin[0] + m[1] * lin[1] + m[2] * lin[2]);
  }
  return Color{out[0], out[1], out[2], c.a};
}

// Relative luminance, from 0 for black to 1 for white, as the weights sum to 1. Alpha plays no
// part.
float ColourModes::Luminance(const Color& c) {
  return 0.2126f * ToLinear(std::clamp(c.r, 0.0f, 1.0f)) +
         0.7152f * ToLinear(std::clamp(c.g, 0.0f, 1.0f)) +
         0.0722f * ToLinear(std::clamp(c.b, 0.0f, 1.0f));
}

// Takes two luminances, not colours, in either order. Black against white gives 1.05 / 0.05 = 21
// and equal values give 1; the added 0.05 also keeps the divisor above zero for black.
float ColourModes::Contrast(float a, float b) {
  const float hi = std::max(a, b), lo = std::min(a, b);
  return (hi + 0.05f) / (lo + 0.05f);
}

}  // namespace swathe
