// ColourModes: palettes for players who see colours differently. Each mode
// redraws the race's crops, speed pads, fences and ground so they differ in
// brightness, not only in hue (the HUD's bars already do: a bright fill in a
// near-black track):
//   ground   a mid tone (the field, verges, stripes and the soil under crops)
//   crops    darkened to silhouettes against the ground
//   pads     a light plate carrying a near-black arrow (a shape, not a hue)
//   fences   white rails and posts; red boards turn near black, so barriers
//            read as black and white stripes
// Hues are picked per mode from what that kind of vision still tells apart
// (blue against yellow for the red-green kinds, red against cyan for the
// blue-yellow kind). Off, nothing is recoloured.
//
// Simulate() models each kind of vision (the usual full-strength matrices on
// linear RGB), so a palette can be checked for how it looks to that player.
#pragma once

#include <string>

#include "platform/base/Math.hpp"

namespace swathe {

class MeshRenderer;

enum class ColourMode { Off = 0, Protan = 1, Deutan = 2, Tritan = 3 };

enum class ColourRole { Other, Ground, Crop, Pad, PadArrow, Fence, FenceDark };

struct ColourModes {
  static constexpr int kCount = 4;

  static ColourMode Current();
  // Switches the mode and redraws every renderer at once.
  static void Set(ColourMode mode);
  static std::string Name(ColourMode mode);

  // Installs the palette hook in the render world (once, at boot).
  static void Install();

  // What a renderer shows: from its tags and the crop it belongs to, and for
  // the ground and the pads' and fences' parts, its authored colour.
  static ColourRole RoleOf(const MeshRenderer& renderer);
  // The colour drawn for `authored` in `role` under `mode`.
  static Color Recolour(ColourMode mode, ColourRole role, const Color& authored);

  // The colour as a player with that kind of vision sees it (Off: unchanged).
  static Color Simulate(ColourMode mode, const Color& c);
  // Relative luminance (0 black .. 1 white) of an sRGB colour.
  static float Luminance(const Color& c);
  // (lighter + 0.05) / (darker + 0.05): 1 for equal brightness, 21 at most.
  static float Contrast(float luminanceA, float luminanceB);
};

}  // namespace swathe
