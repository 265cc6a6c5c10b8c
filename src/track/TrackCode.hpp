// Track codes: a race's track as six letters a player can read out and type
// back in. A track is a seed (what the track's own random stream starts from)
// and the crop kind, and whether the race laid it with the session's opening;
// the code packs them with a check, so a mistyped code is refused rather than
// taken for some other track. The opening is told by which of two checks the
// code carries (a track with the opening has the check codes always had).
//
// Everything a track draws as it is laid (which segment comes next, its speed
// pads, its crops' looks) comes from TrackRandom(), never from the shared
// random source: what the player and the opponents do mid-race then cannot
// move the track, and the same code lays the same track on any machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/GameTypes.hpp"
#include "platform/base/Random.hpp"

namespace swathe {

struct TrackId {
  uint32_t seed = 0;  // below kTrackSeeds
  GameType kind = GameType::TypeGrass;
  // Laid with the session's opening: the first few ordinary segments a session
  // lays come from the easier kinds only (PlaneManager::kOpeningSegments), so the
  // same seed lays another track in a session's first race than in a later one.
  bool opening = true;

  static constexpr uint32_t kTrackSeeds = 1u << 18;
  bool operator==(const TrackId&) const = default;
};

// Six capital letters. The seed is taken modulo kTrackSeeds.
std::string EncodeTrack(TrackId track);
// The track of a code (case and surrounding spaces do not matter); nothing for
// anything else: wrong length, other characters, or a failed check.
std::optional<TrackId> DecodeTrack(std::string_view code);

// The track's own random stream. SeedTrackRandom starts it for a track.
RandomStream& TrackRandom();
void SeedTrackRandom(TrackId track);
// Where the roadside scenery of a track starts its own stream: derived from the
// track, apart from TrackRandom(), so the scenery draws no number of the track's.
uint64_t SceneryRandomSeed(TrackId track);

}  // namespace swathe
