// The game's sprites: every cutter has a picture of its own, and every named
// icon, mark, avatar and loading picture is there.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "art/GameArt.hpp"
#include "art/GameSprites.hpp"
#include "platform/ui/UiAtlas.hpp"

namespace swathe {
namespace {

TEST(GameSprites, EveryCutterPictureIsDrawnAndItsOwn) {
  // Each test registers the art itself, so it can run alone or in any order.
  RegisterGameArt();
  const UiAtlas& atlas = UiAtlas::Get();
  std::set<std::vector<uint8_t>> seen;
  for (int id = 1; id <= kCutterPictures; ++id) {
    char name[32];
    // Padded to three digits, so 1 becomes cutter_001.
    std::snprintf(name, sizeof name, "cutter_%03d", id);
    const SpriteInfo* s = atlas.FindSprite(name);
    ASSERT_NE(s, nullptr) << name;
    std::vector<uint8_t> px;
    int opaque = 0;
    for (int y = 0; y < s->h; ++y) {
      for (int x = 0; x < s->w; ++x) {
        Color c = atlas.Texel(s->x + x, s->y + y);
        // Only red and alpha go into the comparison, row by row, so two pictures that differ just
        // in green or blue would count as the same.
        px.push_back(static_cast<uint8_t>(c.r * 255));
        px.push_back(static_cast<uint8_t>(c.a * 255));
        opaque += c.a > 0.9f;
      }
    }
    // A 64 by 64 picture has 4096 texels, so it needs more than 1024 nearly opaque ones, and fewer
    // than all 4096.
    EXPECT_GT(opaque, s->w * s->h / 4) << name << " is drawn";
    EXPECT_LT(opaque, s->w * s->h) << name << " has a shape, not a square";
    seen.insert(px);
  }
  // The set keeps equal pictures once, so one repeated picture makes it smaller than the count.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kCutterPictures)) << "every cutter looks different";
  EXPECT_FALSE(UiAtlas::HasSprite("cutter_000"));
  // This name is fixed text: if kCutterPictures grows to 13 or more, the loop above needs this
  // sprite and this line must change too.
  EXPECT_FALSE(UiAtlas::HasSprite("cutter_013"));
}

TEST(GameSprites, TheNamedPicturesAreThere) {
  RegisterGameArt();
  for (const char* name :
       {"check_segment",    "check",      "icon_close",      "icon_star",
        "icon_play",        "icon_pause", "icon_arrow",      "icon_lock",
        "icon_gear",        "icon_sound", "icon_sound_off",  "icon_vibrate",
        "icon_vibrate_off", "icon_ad",    "icon_hand",       "icon_cutter",
        "loading_en",       "loading_cn", "loading_track_l", "loading_track_r"}) {
    EXPECT_TRUE(UiAtlas::HasSprite(name)) << name;
  }
  for (int i = 1; i <= kAvatars; ++i) {
    EXPECT_TRUE(UiAtlas::HasSprite("avatar_" + std::to_string(i))) << i;
  }
  // The first number past the last avatar, built from kAvatars so it moves along with the count.
  EXPECT_FALSE(UiAtlas::HasSprite("avatar_" + std::to_string(kAvatars + 1)));
  // The mark is a nine-slice, so the strip can stretch it.
  const SpriteInfo* mark = UiAtlas::Get().FindSprite("check_segment");
  // Stops the test here when the sprite is missing, as the next line reads through the pointer.
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->sliced());
}

}  // namespace
}  // namespace swathe
