#include "track/TrackCode.hpp"

#include <cctype>

namespace swathe {
namespace {

constexpr int kLetters = 6;
constexpr uint64_t kCodes = 26ull * 26 * 26 * 26 * 26 * 26;  // 308 915 776
constexpr uint64_t kKinds = 6;
// Each track has this many checks; a random six letters passes about one time
// in this many.
constexpr uint64_t kChecks = 196;
static_assert(TrackId::kTrackSeeds * kKinds * kChecks <= kCodes);
// The packed number is spread over the codes by an affine map, so tracks next
// to each other do not share their letters. The factor is prime to 2 and 13.
constexpr uint64_t kSpread = 148'795'883;
constexpr uint64_t kShift = 91'237'411;

constexpr uint64_t Inverse(uint64_t a, uint64_t m) {
  // Extended Euclid.
  int64_t t = 0, newT = 1;
  int64_t r = static_cast<int64_t>(m), newR = static_cast<int64_t>(a);
  while (newR != 0) {
    const int64_t q = r / newR;
    const int64_t t2 = t - q * newT;
    t = newT;
    newT = t2;
    const int64_t r2 = r - q * newR;
    r = newR;
    newR = r2;
  }
  return static_cast<uint64_t>(t < 0 ? t + static_cast<int64_t>(m) : t);
}
constexpr uint64_t kUnspread = Inverse(kSpread, kCodes);
static_assert(kSpread * kUnspread % kCodes == 1);

uint64_t Check(uint64_t packed) {
  uint64_t x = packed * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 32;
  return x % kChecks;
}

// The check of a track laid after the session's opening: another of the
// kChecks than the opening's, so either check tells the other apart.
uint64_t LaterCheck(uint64_t packed) {
  uint64_t x = (packed + 0x5EEDull) * 0xD6E8FEB86659FD93ull;
  x ^= x >> 32;
  return (Check(packed) + 1 + x % (kChecks - 1)) % kChecks;
}

}  // namespace

std::string EncodeTrack(TrackId track) {
  const uint64_t kind = static_cast<uint64_t>(track.kind) % kKinds;
  const uint64_t packed = (track.seed % TrackId::kTrackSeeds) * kKinds + kind;
  const uint64_t check = track.opening ? Check(packed) : LaterCheck(packed);
  uint64_t v = ((packed * kChecks + check) * kSpread + kShift) % kCodes;
  std::string code(kLetters, 'A');
  for (int i = kLetters - 1; i >= 0; --i) {
    code[static_cast<size_t>(i)] = static_cast<char>('A' + v % 26);
    v /= 26;
  }
  return code;
}

std::optional<TrackId> DecodeTrack(std::string_view code) {
  while (!code.empty() && std::isspace(static_cast<unsigned char>(code.front())))
    code.remove_prefix(1);
  while (!code.empty() && std::isspace(static_cast<unsigned char>(code.back())))
    code.remove_suffix(1);
  if (code.size() != kLetters) return std::nullopt;
  uint64_t v = 0;
  for (char c : code) {
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (up < 'A' || up > 'Z') return std::nullopt;
    v = v * 26 + static_cast<uint64_t>(up - 'A');
  }
  v = (v + kCodes - kShift) % kCodes * kUnspread % kCodes;
  const uint64_t packed = v / kChecks;
  if (packed >= TrackId::kTrackSeeds * kKinds) return std::nullopt;
  const uint64_t check = v % kChecks;
  if (check != Check(packed) && check != LaterCheck(packed)) return std::nullopt;
  return TrackId{static_cast<uint32_t>(packed / kKinds), static_cast<GameType>(packed % kKinds),
                 check == Check(packed)};
}

RandomStream& TrackRandom() {
  static RandomStream stream;
  return stream;
}

void SeedTrackRandom(TrackId track) {
  // Kept apart from the shared source's seeds, which are small numbers too.
  TrackRandom().InitState(0x7261636B5EEDull ^ (uint64_t{track.seed} * 0x9E3779B97F4A7C15ull));
}

uint64_t SceneryRandomSeed(TrackId track) {
  // A constant of its own and the kind mixed in: no track's scenery stream
  // runs alongside any track's segment stream.
  uint64_t x = 0x5CE7E5EEDull + uint64_t{track.seed} * 0xBF58476D1CE4E5B9ull +
               static_cast<uint64_t>(track.kind) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x * 0x9E3779B97F4A7C15ull;
}

}  // namespace swathe
