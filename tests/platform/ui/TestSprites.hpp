// The UI tests' own sprites, added before any test runs (the atlas takes
// sprites until it is first built): "test_disc_1".."test_disc_8", 48-texel
// discs with one to eight notches, each its own shade.
#pragma once

namespace swathe::test {

inline constexpr int kTestDiscs = 8;

}  // namespace swathe::test
