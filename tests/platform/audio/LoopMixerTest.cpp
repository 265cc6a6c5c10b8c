// Looping voices: pitch, volume and their glides, mixed straight into a
// buffer (no device), and the recipe parts that make good loops.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/Audio.hpp"
#include "platform/audio/LoopMixer.hpp"

namespace swathe {
namespace {

// Clips come out of SynthesizeClip at this rate too: the layer test below expects 0.5 * kRate
// samples for half a second.
constexpr int kRate = 44100;

// Counts steps from below zero to zero or above, one per cycle, so the count divided by the
// seconds covered is the frequency. The loop starts at from + 1 because it looks back one sample.
// Silence gives 0, since the earlier sample must be strictly negative.
int RisingCrossings(const std::vector<float>& s, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 0 && s[i] >= 0);
  return n;
}
// Largest absolute sample in [from, to); an empty range gives 0.
float Peak(const std::vector<float>& s, size_t from, size_t to) {
  float p = 0;
  for (size_t i = from; i < to; ++i) p = std::max(p, std::fabs(s[i]));
  return p;
}

// One sine part with no attack or decay, so no envelope dips at the seam. For a seamless loop hz *
// seconds must be a whole number of cycles.
ClipData Tone(float hz, float seconds) {
  ClipPart p;
  p.wave = Wave::Sine;
  p.freqStart = p.freqEnd = hz;
  p.duration = seconds;
  p.attack = p.decay = 0;
  ClipData c;
  c.name = "tone";
  c.samples = SynthesizeClip({p});
  return c;
}

TEST(LoopMixer, PlaysRoundAndRoundAtItsPitchAndVolume) {
  // 0.1 s of 100 Hz: ten cycles, a seamless loop.
  const ClipData tone = Tone(100, 0.1f);
  LoopMixer mixer;
  const int voice = mixer.Start(tone, 0.5f, 1);
  EXPECT_NE(voice, 0);
  std::vector<float> out(kRate, 0.0f);  // one second, mono
  mixer.Mix(out.data(), kRate, 1, kRate, 1);
  // Only the second half is measured, after the fade-in: 0.5 s of 100 Hz is 50 cycles, and the 0.1
  // s clip has wrapped several times by then.
  EXPECT_NEAR(RisingCrossings(out, kRate / 2, kRate), 50, 2) << "still 100 Hz long after the clip";
  EXPECT_NEAR(Peak(out, kRate / 2, kRate), 0.5f, 0.01f);
  EXPECT_LT(std::fabs(out[0]), 0.01f) << "fades in: no click at the start";

  // An octave up and quieter; the change glides in, then holds.
  mixer.Set(voice, 0.25f, 2);
  // Cleared before each mix, so the peaks measured below come from that mix alone.
  std::fill(out.begin(), out.end(), 0.0f);
  mixer.Mix(out.data(), kRate, 1, kRate, 1);
  // Pitch 2 makes 200 Hz, so 100 cycles in half a second; the first half is left for the glide.
  EXPECT_NEAR(RisingCrossings(out, kRate / 2, kRate), 100, 2);
  EXPECT_NEAR(Peak(out, kRate / 2, kRate), 0.25f, 0.01f);
  const LoopVoiceState st = mixer.State(voice);
  EXPECT_TRUE(st.playing);
  EXPECT_EQ(st.clip, "tone");
  EXPECT_FLOAT_EQ(st.pitch, 2);

  // Stereo at another device rate: both channels, same pitch in seconds.
  std::vector<float> stereo(2 * 48000, 0.0f);
  // 48000 frames are one second at this rate, so 200 Hz gives 200 crossings. The peak is voice
  // volume times gain: 0.25 * 0.5 = 0.125.
  mixer.Mix(stereo.data(), 48000, 2, 48000, 0.5f);
  std::vector<float> left(48000);
  for (int i = 0; i < 48000; ++i) {
    // Samples are interleaved: left at 2 * i, right at 2 * i + 1.
    left[i] = stereo[2 * i];
    ASSERT_EQ(stereo[2 * i], stereo[2 * i + 1]);
  }
  EXPECT_NEAR(RisingCrossings(left, 0, 48000), 200, 2);
  EXPECT_NEAR(Peak(left, 0, 48000), 0.125f, 0.01f) << "the gain (global volume) scales it";

  mixer.Stop(voice);
  EXPECT_FALSE(mixer.State(voice).playing);
  std::fill(out.begin(), out.end(), 0.0f);
  mixer.Mix(out.data(), kRate, 1, kRate, 1);
  EXPECT_EQ(Peak(out, 0, kRate), 0.0f);
}

TEST(LoopMixer, VoicesAddUpAndBadValuesAreTamed) {
  const ClipData tone = Tone(100, 0.1f);
  LoopMixer mixer;
  const int a = mixer.Start(tone, 0.3f, 1);
  const int b = mixer.Start(tone, 0.3f, 1);
  EXPECT_NE(a, b);
  EXPECT_EQ(mixer.PlayingCount(), 2);
  // Values that are not finite fall back to volume 0 and pitch 1.
  mixer.Set(b, NAN, INFINITY);
  EXPECT_EQ(mixer.State(b).volume, 0);
  EXPECT_EQ(mixer.State(b).pitch, 1);
  // Volume 7 is clamped to 1. For the negative pitch only a result above 0 is required, not an
  // exact floor.
  mixer.Set(a, 7, -3);
  EXPECT_EQ(mixer.State(a).volume, 1);
  EXPECT_GT(mixer.State(a).pitch, 0);
  mixer.Set(12345, 1, 1);  // unknown: nothing happens
  mixer.StopAll();
  EXPECT_EQ(mixer.PlayingCount(), 0);
}

TEST(LoopMixer, AudioKeepsVoicesWhileSilentAndDropsThemWithTheirClips) {
  // Set before anything opens SDL audio, so the test needs no sound hardware.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioClips::Clear();
  ASSERT_EQ(
      AudioClips::LoadText(R"({"hum": {"wave": "saw", "freqStart": 50, "duration": 0.2}})", "test"),
      std::nullopt);
  const int voice = Audio::StartLoop(*AudioClips::Find("hum"), 0.4f, 1.2f);
  Audio::SetLoop(voice, 0.2f, 1.5f);
  EXPECT_EQ(Audio::Loop(voice).volume, 0.2f);
  EXPECT_EQ(Audio::Loop(voice).pitch, 1.5f);
  EXPECT_EQ(Audio::LoopCount(), 1);
  AudioClips::Clear();  // the voice's samples go: the voice must too
  EXPECT_FALSE(Audio::Loop(voice).playing);
  EXPECT_EQ(Audio::LoopCount(), 0);
  Audio::Close();
}

TEST(ClipSynthesis, LayersSoundTogetherTremoloPulsesAndLowpassSoftens) {
  ClipPart tune;
  tune.wave = Wave::Square;
  tune.freqStart = tune.freqEnd = 400;
  tune.duration = 0.5f;
  tune.attack = tune.decay = 0;
  tune.volume = 0.3f;
  ClipPart bass = tune;
  bass.freqStart = bass.freqEnd = 100;
  bass.duration = 0.25f;
  bass.layer = 1;
  ClipPart bass2 = bass;
  // bass and bass2 share layer 1 and follow each other: 0.25 + 0.25 s fills the same 0.5 s as
  // tune. The peak is therefore 0.3 + 0.3 = 0.6; all three at once would reach 0.9.
  const std::vector<float> both = SynthesizeClip({tune, bass, bass2});
  EXPECT_EQ(both.size(), static_cast<size_t>(0.5 * kRate)) << "layers overlap, not follow";
  EXPECT_NEAR(Peak(both, 0, both.size()), 0.6f, 0.01f);

  ClipPart pulse = tune;
  pulse.wave = Wave::Sine;
  pulse.tremolo = 10;
  pulse.tremoloDepth = 1;
  const std::vector<float> p = SynthesizeClip({pulse});
  EXPECT_LT(Peak(p, 0, 200), 0.01f) << "starts in a dip, so a loop's seam is quiet";
  // At 10 Hz a pulse lasts 100 ms, so its crest is at 50 ms, sample 2205. The window of 400
  // samples either side holds several cycles of the 400 Hz tone, enough to catch its full 0.3.
  EXPECT_NEAR(Peak(p, kRate / 20 - 400, kRate / 20 + 400), 0.3f, 0.01f) << "crest at 50 ms";

  ClipPart noise;
  noise.wave = Wave::Noise;
  noise.duration = 0.5f;
  noise.attack = noise.decay = 0;
  ClipPart soft = noise;
  soft.lowpass = 500;
  // Mean step between neighbouring samples: fast wiggles make it large, so a lowpass must shrink
  // it, here to under a fifth.
  auto roughness = [](const std::vector<float>& s) {
    double sum = 0;
    for (size_t i = 1; i < s.size(); ++i) sum += std::fabs(s[i] - s[i - 1]);
    return sum / s.size();
  };
  EXPECT_LT(roughness(SynthesizeClip({soft})), roughness(SynthesizeClip({noise})) * 0.2);

  // Each recipe breaks one rule: a negative layer, a fractional layer, a tremolo depth above 1, a
  // negative cutoff. LoadText must return an error for each.
  for (const char* bad : {R"({"x": {"layer": -1}})", R"({"x": {"layer": 1.5}})",
                          R"({"x": {"tremoloDepth": 2}})", R"({"x": {"lowpass": -1}})"}) {
    AudioClips::Clear();
    EXPECT_TRUE(AudioClips::LoadText(bad, "sounds.json").has_value()) << bad;
  }
}

}  // namespace
}  // namespace swathe
