// Procedural sprites and baked glyphs packed into the UI atlas: the sprite
// jobs added at boot, the toolkit's own shapes, shelf packing and painting.
#include "platform/ui/UiAtlas.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <unordered_set>

#include "platform/base/Log.hpp"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace swathe {
namespace {

using namespace shapes;

constexpr int kAtlasWidth = 2048;
// Empty texels at the atlas edge and between neighbours. Two font pages need 2 + 1016 + 2 + 1016 +
// 2 = 2038 texels, which fits the width of 2048.
constexpr int kPad = 2;
constexpr float kBakeSize = 48.0f;
// Font pages: two fit side by side (with padding) on one shelf of the atlas.
constexpr int kFontPageW = 1016;
constexpr int kFontPageH = 512;

// Both paths are read when the atlas is built, so SetFontPaths has an effect only before the first
// UiAtlas::Get().
std::string gRegularPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string gBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// ---- the toolkit's own shapes ----

void ToolkitSprites(std::vector<SpriteJob>& jobs) {
  jobs.push_back({"white", 8, 8, {}, [](Vec2) { return White(1); }});
  auto rounded = [](float radius, float border, bool outline, float shade) {
    return [=](Vec2 p) {
      Vec2 c(32, 32);
      float d = RoundBox(p - c, Vec2(31), radius);
      // The outline is a band just inside the edge: with border 4, d = -2 is its middle and fully
      // covered, while d = 0 and d = -4 are its half-covered rims.
      float a = outline ? Cover(std::fabs(d + border * 0.5f) - border * 0.5f) : Cover(d);
      float v = 1 - shade * std::clamp((p.y - 32) / 31, 0.0f, 1.0f);  // darker towards the bottom
      return Rgba{v, v, v, a};
    };
  };
  jobs.push_back({"panel", 64, 64, {24, 24, 24, 24}, rounded(20, 0, false, 0)});
  jobs.push_back({"panel_outline", 64, 64, {24, 24, 24, 24}, rounded(20, 4, true, 0)});
  jobs.push_back({"button", 64, 64, {28, 28, 28, 28}, rounded(26, 0, false, 0.18f)});
  // The radius equals the half extent, so the box becomes a circle; the borders of 31 leave a
  // middle of 2 texels to stretch.
  jobs.push_back({"pill", 64, 64, {31, 31, 31, 31}, rounded(31, 0, false, 0)});
  jobs.push_back({"bar_bg", 64, 32, {15, 15, 15, 15}, [](Vec2 p) {
                    return White(Cover(RoundBox(p - Vec2(32, 16), Vec2(31, 15), 15)));
                  }});
  jobs.push_back({"bar_fill", 64, 32, {15, 15, 15, 15}, [](Vec2 p) {
                    float a = Cover(RoundBox(p - Vec2(32, 16), Vec2(31, 15), 15));
                    float v = 1 - 0.2f * std::clamp((p.y - 16) / 15, 0.0f, 1.0f);
                    return Rgba{v, v, v, a};
                  }});
  jobs.push_back(
      {"circle", 64, 64, {}, [](Vec2 p) { return White(Cover(glm::length(p - Vec2(32)) - 31)); }});
  jobs.push_back({"ring", 64, 64, {}, [](Vec2 p) {
                    // A band 4 texels to either side of radius 27, so it spans radii 23 to 31.
                    return White(Cover(std::fabs(glm::length(p - Vec2(32)) - 27) - 4));
                  }});
  jobs.push_back({"glow", 64, 64, {}, [](Vec2 p) {
                    float t = std::clamp(1 - glm::length(p - Vec2(32)) / 31, 0.0f, 1.0f);
                    // Squaring makes the glow fall off faster near the middle: halfway out, the
                    // alpha is about 0.25.
                    return White(t * t);
                  }});
}

// The sprite jobs added so far, in the order they came (the packing keeps
// that order among sprites of one height, so the layout is the same each run).
struct Jobs {
  std::vector<SpriteJob> list;
  std::unordered_set<std::string> names;
  bool taken = false;  // the atlas was built from them

  // The toolkit's names are registered too, so AddSprite refuses a job that reuses one of them.
  Jobs() {
    ToolkitSprites(list);
    for (const SpriteJob& j : list) names.insert(j.name);
  }
};

Jobs& SpriteJobs() {
  // Created on first use, which puts the toolkit's shapes ahead of any added sprite.
  static Jobs jobs;
  return jobs;
}

bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // An empty file counts as a failure, like one that cannot be opened.
  return !out.empty();
}

// The two ranges share one glyph array: code points 32..126 take indices 0..94, and 160..255 take
// 95..190. BakeFont and UiFont::Glyph must agree on this layout.
constexpr uint32_t kRanges[2][2] = {{32, 95}, {160, 96}};  // first code point, count

// Bakes one face into an alpha page; the glyph UVs are fixed up after packing.
bool BakeFont(const std::string& path, UiFont& font, std::vector<uint8_t>& page,
              std::vector<stbtt_packedchar>& packed, std::vector<float>& kern) {
  std::vector<unsigned char> ttf;
  if (!ReadFile(path, ttf)) return false;
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) return false;
  page.assign(static_cast<size_t>(kFontPageW) * kFontPageH, 0);
  stbtt_pack_context pc;
  // A stride of 0 means tightly packed rows, which Paint relies on when it indexes the page by its
  // width. The padding of 1 keeps glyphs apart within the page.
  if (!stbtt_PackBegin(&pc, page.data(), kFontPageW, kFontPageH, 0, 1, nullptr)) return false;
  packed.assign(95 + 96, {});
  stbtt_pack_range ranges[2];
  for (int r = 0; r < 2; ++r) {
    ranges[r] = {};
    ranges[r].font_size = kBakeSize;
    ranges[r].first_unicode_codepoint_in_range = static_cast<int>(kRanges[r][0]);
    ranges[r].num_chars = static_cast<int>(kRanges[r][1]);
    ranges[r].chardata_for_range = packed.data() + (r == 0 ? 0 : 95);
  }
  int ok = stbtt_PackFontRanges(&pc, ttf.data(), 0, ranges, 2);
  stbtt_PackEnd(&pc);
  // Zero means not every glyph could be packed; the whole face is then given up rather than used
  // with gaps.
  if (!ok) return false;
  float scale = stbtt_ScaleForPixelHeight(&info, kBakeSize);
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
  font.bakedSize = kBakeSize;
  font.ascent = static_cast<float>(asc) * scale;
  // The font gives descent as a negative height below the baseline; it is stored here as a
  // positive depth.
  font.descent = static_cast<float>(-desc) * scale;
  font.lineGap = static_cast<float>(gap) * scale;
  // One entry per ordered pair of code points 32..126, the left one choosing the row: "AV" is at
  // 33 * 95 + 54 = 3189. UiFont::Kerning uses the same formula.
  kern.assign(95 * 95, 0);
  for (int a = 0; a < 95; ++a) {
    for (int b = 0; b < 95; ++b) {
      kern[static_cast<size_t>(a * 95 + b)] =
          static_cast<float>(stbtt_GetCodepointKernAdvance(&info, 32 + a, 32 + b)) * scale;
    }
  }
  return true;
}

}  // namespace

// 'A' (65) maps to index 33 and code point 233 to 95 + 73 = 168. Other code points keep SIZE_MAX,
// fail the bounds test and fall back to '?'. A font that did not load has no glyphs at all, so
// missing_ is returned.
const GlyphInfo& UiFont::Glyph(uint32_t cp) const {
  size_t index = SIZE_MAX;
  if (cp >= 32 && cp < 127) index = cp - 32;
  if (cp >= 160 && cp < 256) index = 95 + (cp - 160);
  if (index < glyphs_.size()) return glyphs_[index];
  if (glyphs_.size() > static_cast<size_t>('?' - 32)) return glyphs_['?' - 32];
  return missing_;
}

float UiFont::Kerning(uint32_t a, uint32_t b) const {
  // The table is empty when the font did not load, so this test must come before the lookup.
  if (a < 32 || a >= 127 || b < 32 || b >= 127 || kern_.empty()) return 0;
  return kern_[(a - 32) * 95 + (b - 32)];
}

void UiAtlas::SetFontPaths(std::string regular, std::string bold) {
  gRegularPath = std::move(regular);
  gBoldPath = std::move(bold);
}

const UiAtlas& UiAtlas::Get() {
  // Built by the first call, which also closes the sprite list to AddSprite.
  static const UiAtlas atlas;
  return atlas;
}

// Checks everything before changing the list, so a refused job leaves no trace but the log line.
bool UiAtlas::AddSprite(SpriteJob job) {
  Jobs& jobs = SpriteJobs();
  auto refuse = [&](const std::string& why) {
    Log::Error("ui: sprite \"" + job.name + "\" " + why);
    return false;
  };
  if (job.name.empty()) return refuse("needs a name");
  if (jobs.taken) return refuse("comes after the atlas was built; sprites are added at boot");
  if (jobs.names.contains(job.name)) return refuse("is added twice");
  if (job.w < 1 || job.h < 1 || job.w > kMaxSpriteSize || job.h > kMaxSpriteSize)
    return refuse("has a size outside 1.." + std::to_string(kMaxSpriteSize));
  if (!job.paint) return refuse("has nothing to paint it");
  // The name must be copied into the set before the job is moved from.
  jobs.names.insert(job.name);
  jobs.list.push_back(std::move(job));
  return true;
}

bool UiAtlas::HasSprite(std::string_view name) {
  // Looks in the job list, so asking does not build the atlas.
  return SpriteJobs().names.contains(std::string(name));
}

// Lays out every sprite and font page and works out their UVs, but paints nothing: the painters
// and glyph pages wait in unpainted_ until Paint() needs them. A font that fails to load is logged
// and skipped, and the sprites are still placed.
UiAtlas::UiAtlas() {
  // Font pages join the packing as two big alpha-only jobs after the sprites.
  struct Job {
    // Points into the shared job list; null marks a font page, which gets no SpriteInfo.
    const std::string* name;
    int w, h;
    const float* border;
    const std::function<Rgba(Vec2)>* paint;
    std::vector<uint8_t> alphaOnly;
  };
  Jobs& added = SpriteJobs();
  // Set before pointers into the list are taken: a later AddSprite could move its elements and
  // leave them dangling.
  added.taken = true;
  std::vector<Job> jobs;
  jobs.reserve(added.list.size() + 2);
  for (const SpriteJob& j : added.list) jobs.push_back({&j.name, j.w, j.h, j.border, &j.paint, {}});

  struct Face {
    UiFont* font;
    const std::string* path;
    std::vector<stbtt_packedchar> packed;
    std::vector<float> kern;
    size_t job = SIZE_MAX;
  };
  Face faces[2] = {{&regular_, &gRegularPath, {}, {}}, {&bold_, &gBoldPath, {}, {}}};
  for (Face& f : faces) {
    std::vector<uint8_t> page;
    if (!BakeFont(*f.path, *f.font, page, f.packed, f.kern)) {
      Log::Error("ui: cannot load the font " + *f.path + "; labels stay empty");
      continue;
    }
    // Remembers where the page lands in the job list; a face that failed keeps SIZE_MAX and is
    // skipped when glyphs are filled in.
    f.job = jobs.size();
    jobs.push_back({nullptr, kFontPageW, kFontPageH, nullptr, nullptr, std::move(page)});
  }

  // Shelf packing, tallest first.
  std::vector<size_t> order(jobs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return jobs[a].h > jobs[b].h; });
  std::vector<std::pair<int, int>> at(jobs.size());
  int x = kPad, y = kPad, shelf = 0;
  for (size_t i : order) {
    const Job& j = jobs[i];
    // With both fonts loaded and no taller sprite, the pages sit at x = 2 and x = 1020, leaving x
    // at 2038. The next sprite then starts a new shelf at y = 2 + 512 + 2 = 516.
    if (x + j.w + kPad > kAtlasWidth) {
      x = kPad;
      y += shelf + kPad;
      shelf = 0;
    }
    at[i] = {x, y};
    x += j.w + kPad;
    shelf = std::max(shelf, j.h);
  }
  width_ = kAtlasWidth;
  // Doubles up to the first power of two that holds the last shelf: a need of 700 texels gives
  // 1024.
  height_ = 1;
  while (height_ < y + shelf + kPad) height_ *= 2;
  for (size_t i = 0; i < jobs.size(); ++i) {
    Job& j = jobs[i];
    const auto [ox, oy] = at[i];
    // The painter is copied and the glyph page moved, so painting later does not depend on the
    // local job list.
    unpainted_.push_back({ox, oy, j.w, j.h, j.paint ? *j.paint : nullptr, std::move(j.alphaOnly)});
    if (!j.name) continue;
    SpriteInfo s;
    s.name = *j.name;
    s.x = ox;
    s.y = oy;
    s.w = j.w;
    s.h = j.h;
    // Borders are stored in the order left, bottom, right, top.
    s.borderL = j.border[0];
    s.borderB = j.border[1];
    s.borderR = j.border[2];
    s.borderT = j.border[3];
    // Half a texel in, so filtering never reads a neighbour.
    s.uv0 = Vec2((ox + 0.5f) / width_, (oy + 0.5f) / height_);
    s.uv1 = Vec2((ox + j.w - 0.5f) / width_, (oy + j.h - 0.5f) / height_);
    sprites_.push_back(s);
  }
  // FindSprite searches by halves and needs this order by name.
  std::sort(sprites_.begin(), sprites_.end(),
            [](const SpriteInfo& a, const SpriteInfo& b) { return a.name < b.name; });

  // Runs after packing because glyph UVs need the page's place and the final atlas height.
  for (Face& f : faces) {
    if (f.job == SIZE_MAX) continue;
    const auto [ox, oy] = at[f.job];
    f.font->kern_ = std::move(f.kern);
    f.font->glyphs_.resize(f.packed.size());
    for (size_t g = 0; g < f.packed.size(); ++g) {
      const stbtt_packedchar& pc = f.packed[g];
      GlyphInfo& gi = f.font->glyphs_[g];
      gi.x0 = pc.xoff;
      gi.y0 = pc.yoff;
      gi.x1 = pc.xoff2;
      gi.y1 = pc.yoff2;
      gi.advance = pc.xadvance;
      // Glyph boxes are relative to their own page, so the page's origin is added. Unlike sprites
      // they are not inset by half a texel.
      gi.uv0 = Vec2((ox + pc.x0) / static_cast<float>(width_),
                    (oy + pc.y0) / static_cast<float>(height_));
      gi.uv1 = Vec2((ox + pc.x1) / static_cast<float>(width_),
                    (oy + pc.y1) / static_cast<float>(height_));
    }
  }
}

void UiAtlas::Paint() const {
  // A filled buffer means the work is done, so callers can ask for painting freely and only the
  // first call pays for it.
  if (!pixels_.empty()) return;
  // Starts fully transparent, which is what the padding between the placed sprites keeps.
  pixels_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
  auto put = [this](int px, int py, Rgba c) {
    uint8_t* t = &pixels_[(static_cast<size_t>(py) * width_ + px) * 4];
    t[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
    t[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
    t[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
    t[3] = static_cast<uint8_t>(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255));
  };
  for (const Placed& j : unpainted_) {
    for (int py = 0; py < j.h; ++py) {
      for (int px = 0; px < j.w; ++px) {
        // Painters are asked at texel centres, in the sprite's own coordinates: the first texel is
        // (0.5, 0.5). Font pages become white with the baked coverage as alpha.
        Rgba c = j.paint ? j.paint(Vec2(px + 0.5f, py + 0.5f))
                         : White(j.alphaOnly[static_cast<size_t>(py) * j.w + px] / 255.0f);
        put(j.x + px, j.y + py, c);
      }
    }
  }
  // The painters and glyph pages are not needed again once pixels_ is filled.
  unpainted_.clear();
  unpainted_.shrink_to_fit();
}

const std::vector<uint8_t>& UiAtlas::pixels() const {
  Paint();
  return pixels_;
}

// The result points into the atlas's own list; an unknown name gives null.
const SpriteInfo* UiAtlas::FindSprite(std::string_view name) const {
  auto it = std::lower_bound(sprites_.begin(), sprites_.end(), name,
                             [](const SpriteInfo& s, std::string_view n) { return s.name < n; });
  return it != sprites_.end() && it->name == name ? &*it : nullptr;
}

std::vector<std::string> UiAtlas::SpriteNames() const {
  std::vector<std::string> out;
  for (const auto& s : sprites_) out.push_back(s.name);
  return out;
}

Color UiAtlas::Texel(int x, int y) const {
  // Outside the atlas reads as transparent, and returns before any painting is set off.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color{0, 0, 0, 0};
  Paint();
  const uint8_t* t = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  return Color{t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f};
}

std::vector<uint32_t> DecodeUtf8(std::string_view s) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the sequence length; a stray continuation byte or a lead of
    // 0xF8 and above gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The shift strips the length bits: a two-byte lead keeps 5 bits, a four-byte lead 3. The
    // bytes C3 A9 give 3, then (3 << 6) | 0x29 = 233.
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc >> 6) != 2) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Skips only the lead byte, so a good character behind a broken sequence survives: C3 followed
    // by 'A' gives 0xFFFD and then 'A'.
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(len);
  }
  return out;
}

}  // namespace swathe
