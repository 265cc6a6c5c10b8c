/*
 * Checks the six-letter text form of a track and the random stream that a track seeds. One test
 * sends a grid of tracks through EncodeTrack and back through DecodeTrack, the next feeds the
 * decoder retyped, malformed and mistyped text, and the last compares draws from TrackRandom. That
 * stream and the shared Random keep their position between calls, so each comparison of draws
 * depends on what was seeded just before.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "track/TrackCode.hpp"

namespace swathe {
namespace {

TEST(TrackCode, EveryTrackRoundTripsThroughItsOwnCode) {
  // A set drops duplicates, so two tracks with one code would leave it short of 8 * 6 * 2 = 96
  // entries.
  std::set<std::string> codes;
  const uint32_t seeds[] = {0, 1, 2, 25, 26, 4096, 123457, TrackId::kTrackSeeds - 1};
  for (uint32_t seed : seeds) {
    for (int k = 0; k < 6; ++k) {
      // Laid with the session's opening (a first race) or after it.
      for (bool opening : {true, false}) {
        const TrackId track{seed, static_cast<GameType>(k), opening};
        const std::string code = EncodeTrack(track);
        SCOPED_TRACE(code);
        ASSERT_EQ(code.size(), 6u);
        for (char c : code) EXPECT_TRUE(c >= 'A' && c <= 'Z');
        EXPECT_EQ(DecodeTrack(code), track);
        codes.insert(code);
      }
    }
  }
  // Neighbouring tracks do not share a code (nor, spread out, most letters).
  EXPECT_EQ(codes.size(), std::size(seeds) * 6 * 2);
  const std::string a = EncodeTrack({500, GameType::TypeGrass});
  const std::string b = EncodeTrack({501, GameType::TypeGrass});
  int same = 0;
  for (size_t i = 0; i < 6; ++i) same += a[i] == b[i];
  // At most three letters may agree, so seeds 500 and 501 must differ in at least three of the six
  // places.
  EXPECT_LT(same, 4) << a << " " << b;
}

TEST(TrackCode, ReadsAsTypedAndRefusesWhatIsNoCode) {
  const TrackId track{77777, GameType::TypeCactus};
  const std::string code = EncodeTrack(track);
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
  EXPECT_EQ(DecodeTrack(lower), track);
  EXPECT_EQ(DecodeTrack("  " + code + "\n"), track);
  // Blanks are dropped around a code but not inside it. The last entry has the right length and
  // letters, so only its value can get it refused.
  const std::string bad[] = {"",       "      ", code.substr(0, 5), code + "A",
                             "ABC1EF", "AB DEF", "ABC-EF",          code.substr(0, 3) + "\xC3\x84",
                             "ZZZZZZ"};
  for (const std::string& s : bad) EXPECT_FALSE(DecodeTrack(s)) << "\"" << s << "\"";
  // One letter mistyped is almost always caught by the check.
  int accepted = 0, tried = 0;
  for (uint32_t seed = 0; seed < 40; ++seed) {
    const std::string good = EncodeTrack({seed * 6007, GameType::TypeRice, seed % 2 == 0});
    for (size_t i = 0; i < 6; ++i) {
      for (char c = 'A'; c <= 'Z'; ++c) {
        if (c == good[i]) continue;
        std::string typo = good;
        typo[i] = c;
        ++tried;
        accepted += DecodeTrack(typo).has_value();
      }
    }
  }
  // 40 codes, 6 places and 25 wrong letters make 6000 typos; at most 119 may decode, just under 2
  // %.
  EXPECT_LT(accepted * 50, tried) << accepted << " of " << tried << " typos taken for a track";
}

TEST(TrackCode, TheTrackStreamStartsOverForATrackAndLeavesTheSharedOneAlone) {
  auto draws = [] {
    std::vector<int> out;
    for (int i = 0; i < 16; ++i) out.push_back(TrackRandom().Range(0, 1000));
    return out;
  };
  Random::InitState(5);
  // Notes the shared source's first value after seed 5, then rewinds, so the final check would
  // show a single draw taken by the seeding or the 48 track draws.
  const uint32_t shared = Random::NextU32();
  Random::InitState(5);
  SeedTrackRandom({42, GameType::TypeGrass});
  const std::vector<int> first = draws();
  SeedTrackRandom({42, GameType::TypeFlower});
  EXPECT_EQ(draws(), first);  // the kind dresses the track, the seed lays it
  SeedTrackRandom({43, GameType::TypeGrass});
  EXPECT_NE(draws(), first);
  EXPECT_EQ(Random::NextU32(), shared);
}

}  // namespace
}  // namespace swathe
