// Procedural sprites and baked glyphs packed into the UI atlas. Shapes are
// drawn from signed distances with one texel of anti-aliasing.
#include "platform/ui/UiAtlas.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <sstream>

#include "platform/base/Log.hpp"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace swathe {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kAtlasWidth = 2048;
constexpr int kPad = 2;
constexpr float kBakeSize = 48.0f;
// Font pages: two fit side by side (with padding) on one shelf of the atlas.
constexpr int kFontPageW = 1016;
constexpr int kFontPageH = 512;

std::string gRegularPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string gBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

// One sprite to be drawn: its size, borders and the shader that paints it.
struct SpriteJob {
  std::string name;
  int w, h;
  float border[4] = {0, 0, 0, 0};
  std::function<Rgba(Vec2 p)> paint;  // p in texels from the top-left, at texel centres
  std::vector<uint8_t> alphaOnly;     // prebaked alpha (font pages) instead of paint
};

float Cover(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

float RoundBox(Vec2 p, Vec2 half, float r) {
  Vec2 q = glm::abs(p) - half + Vec2(r);
  return glm::length(glm::max(q, Vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

float Segment(Vec2 p, Vec2 a, Vec2 b, float r) {
  Vec2 pa = p - a, ba = b - a;
  float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
  return glm::length(pa - ba * h) - r;
}

// Signed distance to a closed polygon (negative inside).
float Polygon(Vec2 p, const std::vector<Vec2>& v) {
  float d = glm::dot(p - v[0], p - v[0]);
  float s = 1;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    Vec2 e = v[j] - v[i], w = p - v[i];
    Vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
    d = std::min(d, glm::dot(b, b));
    bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

Rgba White(float a) { return {1, 1, 1, a}; }

Rgba Over(Rgba top, Rgba under) {
  float a = top.a + under.a * (1 - top.a);
  if (a <= 0) return {};
  auto mix = [&](float t, float u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

Rgba Hsv(float h, float s, float v, float a = 1) {
  h = h - std::floor(h);
  float r = std::clamp(std::fabs(h * 6 - 3) - 1, 0.0f, 1.0f);
  float g = std::clamp(2 - std::fabs(h * 6 - 2), 0.0f, 1.0f);
  float b = std::clamp(2 - std::fabs(h * 6 - 4), 0.0f, 1.0f);
  auto f = [&](float c) { return v * (1 - s + s * c); };
  return {f(r), f(g), f(b), a};
}

std::vector<Vec2> Star(Vec2 c, int points, float outer, float inner, float turn) {
  std::vector<Vec2> v;
  for (int i = 0; i < points * 2; ++i) {
    float a = turn + kPi * static_cast<float>(i) / static_cast<float>(points);
    float r = (i % 2 == 0) ? outer : inner;
    v.push_back(c + Vec2(std::sin(a), -std::cos(a)) * r);
  }
  return v;
}

// ---- the sprite set ----

void PanelSprites(std::vector<SpriteJob>& jobs) {
  jobs.push_back({"white", 8, 8, {}, [](Vec2) { return White(1); }});
  auto rounded = [](float radius, float border, bool outline, float shade) {
    return [=](Vec2 p) {
      Vec2 c(32, 32);
      float d = RoundBox(p - c, Vec2(31), radius);
      float a = outline ? Cover(std::fabs(d + border * 0.5f) - border * 0.5f) : Cover(d);
      float v = 1 - shade * std::clamp((p.y - 32) / 31, 0.0f, 1.0f);  // darker towards the bottom
      return Rgba{v, v, v, a};
    };
  };
  jobs.push_back({"panel", 64, 64, {24, 24, 24, 24}, rounded(20, 0, false, 0)});
  jobs.push_back({"panel_outline", 64, 64, {24, 24, 24, 24}, rounded(20, 4, true, 0)});
  jobs.push_back({"button", 64, 64, {28, 28, 28, 28}, rounded(26, 0, false, 0.18f)});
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
                    return White(Cover(std::fabs(glm::length(p - Vec2(32)) - 27) - 4));
                  }});
  jobs.push_back({"glow", 64, 64, {}, [](Vec2 p) {
                    float t = std::clamp(1 - glm::length(p - Vec2(32)) / 31, 0.0f, 1.0f);
                    return White(t * t);
                  }});
  // The check-point mark: a slanted segment with rounded ends.
  jobs.push_back({"check_segment", 64, 32, {15, 15, 15, 15}, [](Vec2 p) {
                    return White(Cover(RoundBox(p - Vec2(32, 16), Vec2(30, 13), 8)));
                  }});
}

void IconSprites(std::vector<SpriteJob>& jobs) {
  auto icon = [&jobs](const char* name, std::function<float(Vec2)> sdf) {
    jobs.push_back({name, 64, 64, {}, [sdf](Vec2 p) { return White(Cover(sdf(p))); }});
  };
  icon("check", [](Vec2 p) {
    return std::min(Segment(p, {14, 33}, {27, 46}, 5), Segment(p, {27, 46}, {51, 18}, 5));
  });
  icon("icon_close", [](Vec2 p) {
    return std::min(Segment(p, {16, 16}, {48, 48}, 5), Segment(p, {48, 16}, {16, 48}, 5));
  });
  icon("icon_star", [](Vec2 p) { return Polygon(p, Star({32, 34}, 5, 29, 12, 0)); });
  icon("icon_play", [](Vec2 p) { return Polygon(p, {{20, 12}, {52, 32}, {20, 52}}) - 2; });
  icon("icon_arrow", [](Vec2 p) {
    return std::min(Polygon(p, {{34, 10}, {56, 32}, {34, 54}}),
                    RoundBox(p - Vec2(24, 32), Vec2(16, 8), 2));
  });
  icon("icon_lock", [](Vec2 p) {
    float body = RoundBox(p - Vec2(32, 42), Vec2(20, 15), 4);
    float shackle = std::fabs(glm::length(p - Vec2(32, 26)) - 12) - 4;
    if (p.y > 30) shackle = std::max(shackle, 28 - p.y + 2);
    return std::min(body, shackle);
  });
  icon("icon_gear", [](Vec2 p) {
    Vec2 q = p - Vec2(32);
    float a = std::atan2(q.y, q.x);
    float teeth = std::clamp(std::cos(a * 8) * 3, -1.0f, 1.0f);
    float r = 22 + 5 * teeth;
    return std::max(glm::length(q) - r, 9 - glm::length(q));
  });
  auto speaker = [](Vec2 p) {
    return std::min(Polygon(p, {{10, 24}, {20, 24}, {32, 12}, {32, 52}, {20, 40}, {10, 40}}), 1e9f);
  };
  icon("icon_sound", [speaker](Vec2 p) {
    Vec2 q = p - Vec2(30, 32);
    float arcs = 1e9f;
    for (float r : {12.0f, 22.0f}) {
      float d = std::fabs(glm::length(q) - r) - 2.5f;
      arcs = std::min(arcs, std::max(d, std::fabs(std::atan2(q.y, q.x)) * r - r * 0.8f));
    }
    if (q.x < 2) arcs = 1e9f;
    return std::min(speaker(p), arcs);
  });
  icon("icon_sound_off", [speaker](Vec2 p) {
    float x = std::min(Segment(p, {40, 24}, {54, 40}, 3), Segment(p, {54, 24}, {40, 40}, 3));
    return std::min(speaker(p), x);
  });
  auto phone = [](Vec2 p) { return std::fabs(RoundBox(p - Vec2(32), Vec2(12, 22), 4)) - 2.5f; };
  icon("icon_vibrate", [phone](Vec2 p) {
    float waves =
        std::min(Segment(p, {10, 22}, {10, 42}, 2.5f), Segment(p, {54, 22}, {54, 42}, 2.5f));
    return std::min(phone(p), waves);
  });
  icon("icon_vibrate_off", [phone](Vec2 p) {
    return std::min(phone(p), Segment(p, {10, 54}, {54, 10}, 3));
  });
  icon("icon_ad", [](Vec2 p) {
    float box = std::fabs(RoundBox(p - Vec2(32), Vec2(26, 20), 6)) - 3;
    float tri = Polygon(p, {{26, 22}, {42, 32}, {26, 42}});
    return std::min(box, tri);
  });
  icon("icon_hand", [](Vec2 p) {
    float palm = RoundBox(p - Vec2(34, 44), Vec2(14, 12), 6);
    float finger = Segment(p, {28, 12}, {28, 36}, 5);
    return std::min(palm, finger);
  });
  icon("icon_cutter", [](Vec2 p) {
    Vec2 q = p - Vec2(32);
    float a = std::atan2(q.y, q.x);
    float f = a / (2 * kPi) * 8;
    float r = 20 + 9 * (f - std::floor(f));
    return std::max(glm::length(q) - r, 7 - glm::length(q));
  });
}

// One saw blade per cutter id: tooth count, tooth shape, hub and colours differ.
void CutterSprites(std::vector<SpriteJob>& jobs) {
  struct Look {
    int teeth;
    int shape;  // 0 saw, 1 triangle, 2 round, 3 square
    float hue, hub;
  };
  const Look looks[] = {{8, 0, 0.00f, 0.28f},  {12, 1, 0.08f, 0.22f}, {6, 2, 0.15f, 0.32f},
                        {16, 0, 0.33f, 0.20f}, {5, 3, 0.52f, 0.30f},  {10, 2, 0.62f, 0.25f},
                        {24, 1, 0.76f, 0.18f}, {7, 0, 0.90f, 0.34f},  {4, 2, 0.45f, 0.26f},
                        {20, 3, 0.04f, 0.22f}, {9, 1, 0.70f, 0.30f},  {14, 2, 0.25f, 0.24f}};
  int id = 1;
  for (const Look& look : looks) {
    char name[32];
    std::snprintf(name, sizeof name, "cutter_%03d", id++);
    jobs.push_back({name, 128, 128, {}, [look](Vec2 p) {
                      Vec2 q = p - Vec2(64);
                      float a = std::atan2(q.y, q.x) + kPi;
                      float f = a / (2 * kPi) * static_cast<float>(look.teeth);
                      f -= std::floor(f);
                      float tooth = 0;
                      switch (look.shape) {
                        case 0:
                          tooth = f;
                          break;
                        case 1:
                          tooth = 1 - std::fabs(2 * f - 1);
                          break;
                        case 2:
                          tooth = std::sqrt(std::max(0.0f, 1 - (2 * f - 1) * (2 * f - 1)));
                          break;
                        default:
                          tooth = f < 0.5f ? 1.0f : 0.0f;
                          break;
                      }
                      float outer = 46 + 15 * tooth;
                      float len = glm::length(q);
                      float d = len - outer;
                      Rgba body = Hsv(look.hue, 0.75f, 0.95f - 0.25f * (p.y / 128), Cover(d));
                      if (d > -4 && d < 0) body = Over(Rgba{0.1f, 0.1f, 0.15f, 0.6f}, body);
                      float hubR = look.hub * 64;
                      Rgba ring = Hsv(look.hue, 0.3f, 1.0f, Cover(std::fabs(len - hubR - 6) - 3));
                      Rgba hub = Rgba{0.18f, 0.18f, 0.22f, Cover(len - hubR)};
                      Rgba hole = Rgba{0, 0, 0, 0};
                      Rgba out = Over(ring, Over(hub, body));
                      if (len < hubR * 0.35f) out = hole;
                      return out;
                    }});
  }
}

// Pictures for the nameplates: round faces in different colours.
void AvatarSprites(std::vector<SpriteJob>& jobs) {
  for (int i = 0; i < 6; ++i) {
    std::string name = "avatar_" + std::to_string(i + 1);
    float hue = static_cast<float>(i) / 6.0f + 0.05f;
    jobs.push_back(
        {name, 64, 64, {}, [hue](Vec2 p) {
           float d = glm::length(p - Vec2(32)) - 30;
           Rgba face = Hsv(hue, 0.55f, 0.95f, Cover(d));
           float eyes = std::min(glm::length(p - Vec2(23, 27)), glm::length(p - Vec2(41, 27))) - 4;
           float smile = std::fabs(glm::length(p - Vec2(32, 30)) - 14) - 2.5f;
           if (p.y < 36) smile = 1e9f;
           Rgba ink{0.12f, 0.12f, 0.18f, Cover(std::min(eyes, smile))};
           Rgba edge{1, 1, 1, Cover(std::fabs(d + 2) - 2)};
           return Over(edge, Over(ink, face));
         }});
  }
}

// Loading art for the fader: a sky gradient with a road; two language versions.
void LoadingSprites(std::vector<SpriteJob>& jobs) {
  for (int cn = 0; cn < 2; ++cn) {
    jobs.push_back({cn ? "loading_cn" : "loading_en", 64, 128, {}, [cn](Vec2 p) {
                      float t = p.y / 128;
                      Rgba sky{0.35f + 0.4f * t, 0.65f + 0.2f * t, 0.95f - 0.1f * t, 1};
                      if (cn) sky = Rgba{0.95f - 0.1f * t, 0.55f + 0.3f * t, 0.35f + 0.2f * t, 1};
                      if (p.y > 88) sky = Rgba{0.35f, 0.75f - 0.2f * (t - 0.7f), 0.3f, 1};
                      float road = std::fabs(p.x - 32) - (p.y - 80) * 0.5f;
                      if (p.y > 80 && road < 0) sky = Rgba{0.45f, 0.42f, 0.4f, 1};
                      return sky;
                    }});
  }
}

bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !out.empty();
}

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
  if (!ok) return false;
  float scale = stbtt_ScaleForPixelHeight(&info, kBakeSize);
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
  font.bakedSize = kBakeSize;
  font.ascent = static_cast<float>(asc) * scale;
  font.descent = static_cast<float>(-desc) * scale;
  font.lineGap = static_cast<float>(gap) * scale;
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

const GlyphInfo& UiFont::Glyph(uint32_t cp) const {
  size_t index = SIZE_MAX;
  if (cp >= 32 && cp < 127) index = cp - 32;
  if (cp >= 160 && cp < 256) index = 95 + (cp - 160);
  if (index < glyphs_.size()) return glyphs_[index];
  if (glyphs_.size() > static_cast<size_t>('?' - 32)) return glyphs_['?' - 32];
  return missing_;
}

float UiFont::Kerning(uint32_t a, uint32_t b) const {
  if (a < 32 || a >= 127 || b < 32 || b >= 127 || kern_.empty()) return 0;
  return kern_[(a - 32) * 95 + (b - 32)];
}

void UiAtlas::SetFontPaths(std::string regular, std::string bold) {
  gRegularPath = std::move(regular);
  gBoldPath = std::move(bold);
}

const UiAtlas& UiAtlas::Get() {
  static const UiAtlas atlas;
  return atlas;
}

UiAtlas::UiAtlas() {
  std::vector<SpriteJob> jobs;
  PanelSprites(jobs);
  IconSprites(jobs);
  CutterSprites(jobs);
  AvatarSprites(jobs);
  LoadingSprites(jobs);

  // Font pages join the packing as two big alpha-only jobs.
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
    f.job = jobs.size();
    SpriteJob job{"", kFontPageW, kFontPageH, {}, nullptr};
    job.alphaOnly = std::move(page);
    jobs.push_back(std::move(job));
  }

  // Shelf packing, tallest first.
  std::vector<size_t> order(jobs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return jobs[a].h > jobs[b].h; });
  std::vector<std::pair<int, int>> at(jobs.size());
  int x = kPad, y = kPad, shelf = 0;
  for (size_t i : order) {
    const SpriteJob& j = jobs[i];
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
  height_ = 1;
  while (height_ < y + shelf + kPad) height_ *= 2;
  pixels_.assign(static_cast<size_t>(width_) * height_ * 4, 0);

  auto put = [this](int px, int py, Rgba c) {
    uint8_t* t = &pixels_[(static_cast<size_t>(py) * width_ + px) * 4];
    t[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
    t[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
    t[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
    t[3] = static_cast<uint8_t>(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255));
  };
  for (size_t i = 0; i < jobs.size(); ++i) {
    const SpriteJob& j = jobs[i];
    const auto [ox, oy] = at[i];
    for (int py = 0; py < j.h; ++py) {
      for (int px = 0; px < j.w; ++px) {
        Rgba c = j.paint ? j.paint(Vec2(px + 0.5f, py + 0.5f))
                         : White(j.alphaOnly[static_cast<size_t>(py) * j.w + px] / 255.0f);
        put(ox + px, oy + py, c);
      }
    }
    if (j.name.empty()) continue;
    SpriteInfo s;
    s.name = j.name;
    s.x = ox;
    s.y = oy;
    s.w = j.w;
    s.h = j.h;
    s.borderL = j.border[0];
    s.borderB = j.border[1];
    s.borderR = j.border[2];
    s.borderT = j.border[3];
    // Half a texel in, so filtering never reads a neighbour.
    s.uv0 = Vec2((ox + 0.5f) / width_, (oy + 0.5f) / height_);
    s.uv1 = Vec2((ox + j.w - 0.5f) / width_, (oy + j.h - 0.5f) / height_);
    sprites_.push_back(s);
  }
  std::sort(sprites_.begin(), sprites_.end(),
            [](const SpriteInfo& a, const SpriteInfo& b) { return a.name < b.name; });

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
      gi.uv0 = Vec2((ox + pc.x0) / static_cast<float>(width_),
                    (oy + pc.y0) / static_cast<float>(height_));
      gi.uv1 = Vec2((ox + pc.x1) / static_cast<float>(width_),
                    (oy + pc.y1) / static_cast<float>(height_));
    }
  }
}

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
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color{0, 0, 0, 0};
  const uint8_t* t = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  return Color{t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f};
}

std::vector<uint32_t> DecodeUtf8(std::string_view s) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc >> 6) != 2) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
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
