// The game's sprites, added to the UI atlas at boot: the check-point mark, the
// icons, one saw blade per cutter, the nameplate avatars and the loading art.
#include "art/GameSprites.hpp"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/SpriteShapes.hpp"
#include "platform/ui/UiAtlas.hpp"

namespace swathe {
namespace {

using namespace shapes;

void MarkSprites(std::vector<SpriteJob>& jobs) {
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
  icon("icon_pause", [](Vec2 p) {
    return std::min(RoundBox(p - Vec2(22, 32), Vec2(7, 20), 3),
                    RoundBox(p - Vec2(42, 32), Vec2(7, 20), 3));
  });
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

// Loading art for the fader, drawn so it stays sharp at any window size: a
// sky gradient (smooth, so stretching it costs nothing) in two language
// versions, and the green track running to the horizon in two halves of
// its own (the cover lays them side by side over a plain ground rectangle).
void LoadingSprites(std::vector<SpriteJob>& jobs) {
  for (int cn = 0; cn < 2; ++cn) {
    jobs.push_back({cn ? "loading_cn" : "loading_en", 4, 256, {}, [cn](Vec2 p) {
                      const float t = std::clamp(p.y / 150.0f, 0.0f, 1.0f);  // 0 top, 1 horizon
                      if (cn)
                        return Rgba{0.93f + 0.05f * t, 0.42f + 0.42f * t, 0.30f + 0.42f * t, 1};
                      return Rgba{0.30f + 0.45f * t, 0.58f + 0.30f * t, 0.94f + 0.03f * t, 1};
                    }});
  }
  // The track in cover units: 2600 wide, 860 tall from the bottom of the
  // screen to the horizon; each half is 1024 x 560 texels.
  constexpr float kHalfW = 1300, kH = 860, kTexW = 1024, kTexH = 560;
  for (int right = 0; right < 2; ++right) {
    jobs.push_back(
        {right ? "loading_track_r" : "loading_track_l",
         static_cast<int>(kTexW),
         static_cast<int>(kTexH),
         {},
         [right](Vec2 p) {
           const float unitsPerTexel = kHalfW / kTexW;
           const float x = right ? p.x * unitsPerTexel : (p.x - kTexW) * unitsPerTexel;
           const float t = 1 - (kH - p.y * (kH / kTexH)) / kH;  // 1 at the bottom, 0 far away
           const float hw = 24 + 1110 * t;                      // half width of the road
           const float ax = std::fabs(x);
           const float toTexels = 1 / unitsPerTexel;
           // The fence: a pale rail just outside the road's edge.
           const float rail = 4 + 16 * t;
           if (ax > hw) return Rgba{0.86f, 0.88f, 0.90f, Cover((ax - hw - rail) * toTexels)};
           const float z = 1 / (t + 0.04f);  // depth along the track
           const float u = ax / hw;          // 0 on the centre line, 1 at the edge
           const float fadeFar = std::clamp(t * 5, 0.0f, 1.0f);
           // Mown stripes across the track.
           const bool light = static_cast<int>(std::floor(z * 1.6f)) % 2 == 0;
           Rgba c = light ? Rgba{0.55f, 0.87f, 0.42f, 1} : Rgba{0.47f, 0.79f, 0.36f, 1};
           // Golden crop rows on both sides of the middle, green showing between
           // the rows; far away the rows blur into one even colour.
           const float wave = std::sin(z * 20.0f);
           const float rowMask = std::clamp((wave + 0.1f) * 3, 0.0f, 1.0f);
           const float shade = 0.5f + 0.5f * wave;
           Rgba crop{0.95f - 0.10f * shade, 0.78f - 0.12f * shade, 0.27f - 0.06f * shade, 1};
           const float cropIn = std::min((u - 0.2f) * hw, (0.7f - u) * hw) * toTexels;
           crop.a = Cover(-cropIn) * (rowMask * fadeFar + 0.75f * (1 - fadeFar));
           c = Over(crop, c);
           // The cut swathe up the middle, ending in a round head ahead.
           const float pathEnd = 0.32f;
           const float pathHalf = 0.15f * hw;
           float path = ax - pathHalf;
           if (t < pathEnd) path = std::max(path, (pathEnd - t) * kH);
           Rgba soil{0.80f, 0.63f, 0.40f, Cover(path * toTexels)};
           const float rut = std::fabs(ax - 0.075f * hw) - (1 + 5 * t);
           if (t >= pathEnd)
             soil = Over(Rgba{0.66f, 0.50f, 0.30f, Cover(rut * toTexels) * 0.8f}, soil);
           c = Over(soil, c);
           // The road's own edge, smoothed over a texel.
           c.a = Cover((ax - hw) * toTexels);
           return Over(c, Rgba{0.86f, 0.88f, 0.90f, 1});
         }});
  }
}

}  // namespace

void RegisterGameSprites() {
  std::vector<SpriteJob> jobs;
  MarkSprites(jobs);
  IconSprites(jobs);
  CutterSprites(jobs);
  AvatarSprites(jobs);
  LoadingSprites(jobs);
  for (SpriteJob& job : jobs) UiAtlas::AddSprite(std::move(job));
}

}  // namespace swathe
