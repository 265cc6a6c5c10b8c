// The game's sprites in the UI atlas, beside the toolkit's own shapes:
//   "check_segment"            a check-point mark on the level strip
//   "check", "icon_<name>"     icons (close, star, play, pause, arrow, lock, gear, sound,
//                              sound_off, vibrate, vibrate_off, ad, hand, cutter)
//   "cutter_001".."cutter_012" one saw blade per cutter, each its own look
//   "avatar_1".."avatar_6"     nameplate faces
//   "loading_en", "loading_cn" the loading cover's sky (one per language version),
//   "loading_track_l", "loading_track_r" the two halves of its track
#pragma once

namespace swathe {

inline constexpr int kCutterPictures = 12;
inline constexpr int kAvatars = 6;

// Adds them all to the atlas (once, at boot, before the atlas is used).
void RegisterGameSprites();

}  // namespace swathe
