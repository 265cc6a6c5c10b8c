// The UI's one texture, made in code: every sprite painted procedurally, plus
// DejaVu Sans regular and bold glyphs baked with stb_truetype. One texture
// means a whole canvas draws in one call.
//
// The toolkit brings its own shapes ("white", "panel", "panel_outline",
// "button", "pill", "bar_bg", "bar_fill", "circle", "ring", "glow"); the
// program adds the rest as sprite jobs at boot (AddSprite), before the atlas is
// first used.
//
// Laid out on first use, on the CPU only, so names, text measurement and layout
// work headless; the sprites are painted only when someone reads the pixels
// (the renderer uploads `pixels()` once a GL context exists). Sprite pixels are
// white-on-alpha where the widget colour should tint them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Math.hpp"
#include "platform/ui/SpriteShapes.hpp"

namespace swathe {

struct SpriteInfo {
  std::string name;
  int x = 0, y = 0, w = 0, h = 0;  // texels in the atlas (y down)
  // Nine-slice borders in texels (left, bottom, right, top); zero: stretch whole.
  float borderL = 0, borderB = 0, borderR = 0, borderT = 0;
  Vec2 uv0{0, 0}, uv1{0, 0};  // top-left and bottom-right texture coordinates
  bool sliced() const { return borderL + borderB + borderR + borderT > 0; }
};

struct GlyphInfo {
  // Quad relative to the pen on the baseline at the baked size, y down.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Vec2 uv0{0, 0}, uv1{0, 0};
  float advance = 0;
};

// One baked face. Metrics are at bakedSize pixels; scale by size / bakedSize.
class UiFont {
 public:
  float bakedSize = 0;
  float ascent = 0;   // above the baseline, positive
  float descent = 0;  // below the baseline, positive
  float lineGap = 0;
  float lineHeight() const { return ascent + descent + lineGap; }
  // The glyph for a code point; unknown ones fall back to '?'.
  const GlyphInfo& Glyph(uint32_t codepoint) const;
  float Kerning(uint32_t a, uint32_t b) const;
  bool loaded() const { return !glyphs_.empty(); }

 private:
  friend class UiAtlas;
  std::vector<GlyphInfo> glyphs_;  // 32..126, then 160..255
  std::vector<float> kern_;        // 95x95 kerning table for printable ASCII
  GlyphInfo missing_;
};

// One sprite to paint into the atlas: its size in texels, its nine-slice
// borders (left, bottom, right, top; zero: stretch whole), and the function that
// paints it, called once per texel with p in texels from the top-left, at texel
// centres.
struct SpriteJob {
  std::string name;
  int w = 0, h = 0;
  float border[4] = {0, 0, 0, 0};
  std::function<Rgba(Vec2 p)> paint;
};

class UiAtlas {
 public:
  // The largest sprite side, in texels.
  static constexpr int kMaxSpriteSize = 1024;

  // Adds a sprite to the atlas. Sprites are added at boot: once the atlas is in
  // use, a new one is refused, as are an empty or taken name, a side outside
  // 1..kMaxSpriteSize and a job without paint (each logged; false).
  static bool AddSprite(SpriteJob job);
  // Whether a sprite of that name was added; cheap, builds nothing.
  static bool HasSprite(std::string_view name);

  static const UiAtlas& Get();
  // Font files (before the first Get); defaults are the DejaVu Sans faces.
  static void SetFontPaths(std::string regular, std::string bold);

  int width() const { return width_; }
  int height() const { return height_; }
  // RGBA8, rows top to bottom; the sprites are painted on the first call.
  const std::vector<uint8_t>& pixels() const;

  const SpriteInfo* FindSprite(std::string_view name) const;
  std::vector<std::string> SpriteNames() const;
  // A small opaque white square for plain coloured rectangles.
  const SpriteInfo& white() const { return *FindSprite("white"); }
  const UiFont& font(bool bold) const { return bold ? bold_ : regular_; }

  // The colour of texel (x, y), for tests and tools.
  Color Texel(int x, int y) const;

 private:
  UiAtlas();
  void Paint() const;

  int width_ = 0, height_ = 0;
  std::vector<SpriteInfo> sprites_;  // sorted by name
  UiFont regular_, bold_;
  // What to paint, and where, until the pixels are first read.
  struct Placed {
    int x, y, w, h;
    std::function<Rgba(Vec2 p)> paint;
    std::vector<uint8_t> alphaOnly;  // a font page, instead of paint
  };
  mutable std::vector<Placed> unpainted_;
  mutable std::vector<uint8_t> pixels_;
};

// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
std::vector<uint32_t> DecodeUtf8(std::string_view text);

}  // namespace swathe
