// Clip synthesis and recipes, overlapping plays and the global volume on SDL's
// dummy driver, the silent fallback, and clip names in template data.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/Audio.hpp"
#include "platform/audio/AudioClip.hpp"
#include "platform/base/Log.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Registry.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"

namespace swathe {
namespace {

// Zero crossings going up, a rough pitch meter.
int RisingCrossings(const std::vector<float>& s, size_t from, size_t to) {
  int n = 0;
  // Counts one crossing per cycle, so the count divided by the window's seconds approximates the
  // pitch in Hz. Starting at from + 1 keeps s[i - 1] inside the window, and a sample of exactly
  // zero counts as already up, so it is not counted twice.
  for (size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 0 && s[i] >= 0);
  return n;
}

TEST(ClipSynthesis, PitchSlidesAndTheEnvelopeStartsAndEndsSilent) {
  ClipPart p;
  p.wave = Wave::Sine;
  p.freqStart = 200;
  p.freqEnd = 800;
  p.duration = 0.5f;
  p.attack = 0.05f;
  p.decay = 0.1f;
  p.volume = 0.5f;
  std::vector<float> s = SynthesizeClip({p});
  ASSERT_EQ(s.size(), static_cast<size_t>(0.5 * ClipData::kSampleRate));
  // A tenth of the clip is 0.05 s, in which the pitch climbs 60 Hz of the 600 Hz slide. The first
  // tenth runs from 200 to 260 Hz, averaging 230 (about 11.5 crossings), and the last from 740 to
  // 800, averaging 770 (about 38.5).
  const size_t tenth = s.size() / 10;
  const int early = RisingCrossings(s, 0, tenth);
  const int late = RisingCrossings(s, s.size() - tenth, s.size());
  EXPECT_NEAR(early, 0.05 * 230, 3) << "about 230 Hz on average in the first tenth";
  EXPECT_NEAR(late, 0.05 * 770, 3);
  EXPECT_NEAR(std::fabs(s.front()), 0.0f, 1e-3);
  EXPECT_NEAR(std::fabs(s.back()), 0.0f, 1e-2);
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 0.5f, 0.01f) << "the recipe volume is the peak";
}

TEST(ClipSynthesis, PartsFollowEachOtherAndNoiseIsTheSameEveryLoad) {
  ClipPart a;
  a.duration = 0.1f;
  ClipPart b;
  b.wave = Wave::Noise;
  b.duration = 0.2f;
  std::vector<float> s = SynthesizeClip({a, b});
  // Parts are laid end to end, so 0.1 s and 0.2 s give 0.3 s. Adding 0.5 before the cast rounds to
  // the nearest sample, where plain truncation could lose one to floating-point error.
  EXPECT_EQ(s.size(), static_cast<size_t>(0.3 * ClipData::kSampleRate + 0.5));
  // Noise must not depend on generator state left by an earlier synthesis, or two loads of one
  // recipe would differ.
  EXPECT_EQ(SynthesizeClip({b}), SynthesizeClip({b}));
}

TEST(ClipRecipes, GameRecipeFileLoads) {
  AudioClips::Clear();
  // The loaders return an optional error, so nullopt means success.
  ASSERT_EQ(AudioClips::LoadFile(std::string(SWATHE_TEST_ASSETS) + "/sounds.json"), std::nullopt);
  for (const char* name : {"levelWin", "levelFail", "levelCheck", "levelFinish", "buttonWrong",
                           "purchseCharOK", "newCutter"}) {
    const ClipData* c = AudioClips::Find(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_GT(c->duration(), 0.02f) << name;
  }
}

TEST(ClipRecipes, BadRecipesNameTheClipAndAddNothing) {
  struct Case {
    const char* json;
    const char* expect;
  };
  // The first case puts a good clip ahead of the bad one, which shows that a load is all or
  // nothing: "ok" must not stay behind when "x" fails. The expected texts are fragments, searched
  // for within the whole message.
  const Case cases[] = {
      {R"({"ok": {"wave": "sine"}, "x": {"wave": "organ"}})", "clip \"x\": unknown wave"},
      {R"({"x": {"duration": 0}})", "duration"},
      {R"({"x": {"duration": 60}})", "duration"},
      {R"({"x": {"volume": 2}})", "volume"},
      {R"({"x": {"freqStart": -5}})", "\"freqStart\" must be from 0 to 20000 Hz, not -5"},
      // Beyond float range, and right-typed values far out of their range.
      {R"({"x": {"attack": 1e300}})", "\"attack\" must be from 0 to 10 seconds, not 1e+300"},
      {R"({"x": {"freqEnd": -1e39}})", "\"freqEnd\" must be from 0 to 20000 Hz"},
      {R"({"x": {"decay": -0.5}})", "\"decay\" must be from 0 to 10 seconds"},
      {R"({"x": {"duration": 0}})", "\"duration\" must be more than 0 and at most 10 seconds"},
      {R"({"x": {"pitch": 5}})", "unknown field \"pitch\""},
      {R"({"x": {"parts": []}})", "parts"},
      {R"({"x": {"parts": [{"wave": 3}]}})", "part 0"},
      {R"([1, 2])", "expected an object"},
      {R"({"x": )", "not valid JSON"},
      // Beyond even a double: the JSON library throws something other than a syntax error.
      {R"({"x": {"volume": -1e39150}})", "not valid JSON"},
      // A syntax error names its line and column.
      {"{\n  \"a\": {\"wave\": \"sine\"},\n  \"b\": {\"wave\" \"sine\"}\n}",
       "sounds.json: not valid JSON: parse error at line 3, column 21"},
  };
  for (const Case& c : cases) {
    // Starting from an empty registry means that a name found after the failure can only have come
    // from this load.
    AudioClips::Clear();
    auto err = AudioClips::LoadText(c.json, "sounds.json");
    ASSERT_TRUE(err.has_value()) << c.json;
    EXPECT_NE(err->find("sounds.json"), std::string::npos) << *err;
    EXPECT_NE(err->find(c.expect), std::string::npos) << *err;
    EXPECT_TRUE(AudioClips::Names().empty()) << "a failed file adds no clip: " << c.json;
  }
}

// A recipe file is synthesized whole at start-up: its size in clips, in parts
// and in seconds of sound is bounded, so a small file cannot take minutes and
// gigabytes.
TEST(ClipRecipes, RecipeFilesAreBoundedInClipsPartsAndSeconds) {
  // Builds one recipe of n equal parts, so its length is n times seconds.
  auto parts = [](int n, double seconds) {
    std::string list;
    for (int i = 0; i < n; ++i)
      list += std::string(i ? "," : "") + "{\"duration\": " + std::to_string(seconds) + "}";
    return "{\"parts\": [" + list + "]}";
  };
  // Builds a file of n clips named c0, c1 and so on, all with the same recipe. Numbering starts at
  // zero, so "c3" in an expected message is the fourth clip.
  auto clips = [](int n, const std::string& recipe) {
    std::string text = "{";
    for (int i = 0; i < n; ++i)
      text += std::string(i ? "," : "") + "\"c" + std::to_string(i) + "\": " + recipe;
    return text + "}";
  };
  struct Case {
    std::string json;
    const char* expect;  // empty: loads
  };
  // Each limit is tried alone, and a total equal to a limit still loads: six parts of 10 s make
  // exactly 60. With four such clips, c0 to c2 reach the allowed 180 s and c3 brings the total to
  // 240. The 1001 short parts last only 10.01 s, so it is the part count that fails, not the
  // length.
  const Case cases[] = {
      {clips(1, parts(6, 10)), ""},  // a minute in one clip
      {clips(1, parts(7, 10)),
       "clip \"c0\": its parts last 70.0 seconds; a clip lasts at most 60 seconds"},
      {clips(4, parts(6, 10)),
       "clip \"c3\": the clips up to this one last 240.0 seconds; all clips together last "
       "at most 180 seconds"},
      {clips(100, "{\"duration\": 0.05}"), ""},
      {clips(101, "{\"duration\": 0.05}"),
       "sounds.json: 101 clips; a recipe file holds at most 100"},
      {clips(1, parts(1001, 0.01)), "clip \"c0\": 1001 parts; a clip has at most 1000"},
  };
  for (const Case& c : cases) {
    AudioClips::Clear();
    auto err = AudioClips::LoadText(c.json, "sounds.json");
    if (!*c.expect) {
      // Reading *err is fine here although a good load leaves it empty: the message is evaluated
      // only when the comparison fails, and then there is an error to print.
      EXPECT_EQ(err, std::nullopt) << *err;
      continue;
    }
    ASSERT_TRUE(err.has_value()) << c.expect;
    EXPECT_NE(err->find(c.expect), std::string::npos) << *err;
    EXPECT_TRUE(AudioClips::Names().empty());
  }
  AudioClips::Clear();
}

// A run without sound defers the samples: the clips exist (names check, their
// length is known) and are made when a device opens, the same as made at once.
TEST(AudioClipsTest, DeferredClipsGetTheirSamplesWhenTheDeviceOpens) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const char* json = R"({"beep": {"wave": "square", "freqStart": 440, "duration": 0.5},
                         "boop": {"parts": [{"duration": 0.2}, {"duration": 0.3}]}})";
  AudioClips::Clear();
  ASSERT_EQ(AudioClips::LoadText(json, "now"), std::nullopt);
  // This is a copy, since the clip it comes from is dropped by the Clear below.
  const std::vector<float> madeAtOnce = AudioClips::Find("boop")->samples;
  ASSERT_FALSE(madeAtOnce.empty());

  AudioClips::Clear();
  // Deferral is switched on around the load alone. Clips loaded meanwhile keep only their recipe,
  // and opening the device later fills them in even though the switch is off again by then.
  AudioClips::DeferSynthesis(true);
  ASSERT_EQ(AudioClips::LoadText(json, "later"), std::nullopt);
  AudioClips::DeferSynthesis(false);
  const ClipData* boop = AudioClips::Find("boop");
  ASSERT_NE(boop, nullptr);
  EXPECT_TRUE(boop->samples.empty());
  // With no samples yet, the length has to come from the recipe: 0.2 s + 0.3 s.
  EXPECT_NEAR(boop->duration(), 0.5f, 1e-5f);
  EXPECT_NEAR(AudioClips::Find("beep")->duration(), 0.5f, 1e-5f);
  ASSERT_TRUE(Audio::Open());
  // The pointer was taken before the device opened, so this also checks that samples are filled
  // into the existing clip and not into a replacement.
  EXPECT_EQ(boop->samples, madeAtOnce);
  EXPECT_FALSE(AudioClips::Find("beep")->samples.empty());
  EXPECT_NEAR(boop->duration(), static_cast<float>(madeAtOnce.size()) / ClipData::kSampleRate,
              1e-6f);
  Audio::Close();
  AudioClips::Clear();
}

// A run with nothing to hear asks for no device, not even at its first sound,
// and still logs the sounds it would have played.
TEST(AudioClipsTest, ADisallowedDeviceStaysClosedAndSoundsAreStillLogged) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioClips::Clear();
  ASSERT_EQ(AudioClips::LoadText(R"({"beep": {"duration": 0.1}})", "test"), std::nullopt);
  Log::ClearCapture();
  Audio::ClearPlayLog();
  // This permission is shared by the whole process, so the test turns it back on before it ends.
  // Otherwise later tests could not open a device.
  Audio::AllowDevice(false);
  EXPECT_FALSE(Audio::Open());
  Audio::Play(*AudioClips::Find("beep"), 1);
  // StopLoop has to accept whatever StartLoop returns when no device is open. The count of 1 below
  // shows that starting a loop is not counted as a play.
  Audio::StopLoop(Audio::StartLoop(*AudioClips::Find("beep"), 1));
  EXPECT_FALSE(Audio::isOpen());
  EXPECT_EQ(Audio::PlayCount("beep"), 1u);
  EXPECT_TRUE(Log::Captured().empty()) << "not a failure: nothing to report";
  Audio::AllowDevice(true);
  EXPECT_TRUE(Audio::Open());
  Audio::Close();
  AudioClips::Clear();
}

// Opens the dummy device with two clips of 2 s, long enough that sounds are still playing when a
// test counts channels or reads their volume. The listener volume is global, so it is set to 1 on
// both sides of each test.
class AudioDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioClips::Clear();
    ASSERT_EQ(AudioClips::LoadText(R"({
      "beep": {"wave": "square", "freqStart": 440, "duration": 2.0},
      "boop": {"wave": "sine", "freqStart": 220, "duration": 2.0}})",
                                   "test"),
              std::nullopt);
    AudioListener::SetVolume(1);
    Audio::ClearPlayLog();
    ASSERT_TRUE(Audio::Open()) << "the dummy driver must open";
  }
  void TearDown() override {
    Audio::Close();
    AudioListener::SetVolume(1);
  }
};

TEST_F(AudioDevice, TwoPlaysInOneFrameOverlap) {
  int a = Audio::Play(*AudioClips::Find("beep"), 1);
  int b = Audio::Play(*AudioClips::Find("boop"), 1);
  int c = Audio::Play(*AudioClips::Find("beep"), 0.5f);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_EQ(Audio::PlayingCount(), 3) << "nothing interrupted anything";
  ASSERT_EQ(Audio::PlayLog().size(), 3u);
  EXPECT_EQ(Audio::PlayCount("beep"), 2u);
  EXPECT_FLOAT_EQ(Audio::PlayLog()[2].volumeScale, 0.5f);
  // Channel volume moves in 128 steps, so a scale of 0.5 is exactly step 64.
  EXPECT_FLOAT_EQ(Audio::ChannelVolume(c), 64.0f / 128.0f);
}

TEST_F(AudioDevice, GlobalVolumeReachesPlayingSoundsAndLaterPlays) {
  int ch = Audio::Play(*AudioClips::Find("beep"), 1);
  ASSERT_GE(ch, 0);
  AudioListener::SetVolume(0);
  EXPECT_EQ(Audio::ChannelVolume(ch), 0.0f) << "the sound already playing goes quiet";
  int muted = Audio::Play(*AudioClips::Find("boop"), 1);
  EXPECT_GE(muted, 0) << "a play while muted still starts";
  EXPECT_EQ(Audio::PlayLog().back().effectiveVolume, 0.0f);

  AudioListener::SetVolume(1);
  EXPECT_FLOAT_EQ(Audio::ChannelVolume(ch), 1.0f);
  Audio::Play(*AudioClips::Find("boop"), 1);
  EXPECT_FLOAT_EQ(Audio::PlayLog().back().effectiveVolume, 1.0f);

  // Volumes above the range are clamped to 1. NaN needs a rule of its own because comparisons with
  // it are false, so an ordinary clamp would let it through; here it becomes silence.
  AudioListener::SetVolume(7);
  EXPECT_EQ(AudioListener::volume(), 1.0f);
  AudioListener::SetVolume(NAN);
  EXPECT_EQ(AudioListener::volume(), 0.0f);
}

TEST_F(AudioDevice, AudioSourceScalesByItsVolumeAndSkipsEmptyClips) {
  Scene scene;
  GameObject* go = scene.CreateObject("Speaker");
  AudioSource* src = go->AddComponent<AudioSource>();
  src->volume = 0.5f;
  AudioListener::SetVolume(0.5f);
  src->PlayOneShot(AudioClip("beep"), 0.8f);
  // An unnamed clip is skipped without a log entry, which is why only one play is recorded below.
  src->PlayOneShot(AudioClip(), 1);
  ASSERT_EQ(Audio::PlayLog().size(), 1u);
  EXPECT_EQ(Audio::PlayLog()[0].clip, "beep");
  EXPECT_FLOAT_EQ(Audio::PlayLog()[0].volumeScale, 0.8f);
  // The three volumes multiply: 0.8 for the play, 0.5 for the source and 0.5 for the listener give
  // 0.2. The logged volumeScale keeps just the play's own 0.8.
  EXPECT_FLOAT_EQ(Audio::PlayLog()[0].effectiveVolume, 0.2f);

  Log::ClearCapture();
  // Unlike the unnamed clip, a name that matches nothing is reported, though it starts no play
  // either.
  src->PlayOneShot(AudioClip("nope"), 1);
  EXPECT_EQ(Audio::PlayLog().size(), 1u);
  EXPECT_TRUE(Log::Contains("AudioSource: no sound clip named \"nope\""));
}

TEST_F(AudioDevice, MoreSoundsThanChannelsStealTheOldest) {
  int first = -1;
  for (int i = 0; i < 40; ++i) {
    int ch = Audio::Play(*AudioClips::Find("beep"), 1);
    ASSERT_GE(ch, 0) << "play " << i;
    if (i == 0) first = ch;
  }
  EXPECT_EQ(Audio::PlayingCount(), 32);
  // The first 32 plays fill the channels, so entry 32, the 33rd play, is the first that must take
  // one over, and it gets the channel of play 0. The seven plays after it also replace sounds,
  // which keeps the playing count at 32.
  EXPECT_EQ(Audio::PlayLog()[32].channel, first);
}

TEST(AudioFallback, NoDriverMeansSilenceWithOneLogLine) {
  // An earlier test may have left the device open, and the changed driver name matters only when a
  // device is opened anew.
  Audio::Close();
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  AudioClips::Clear();
  ASSERT_EQ(AudioClips::LoadText(R"({"beep": {}})", "test"), std::nullopt);
  Log::ClearCapture();
  Audio::ClearPlayLog();
  EXPECT_FALSE(Audio::Open());
  EXPECT_EQ(Audio::Play(*AudioClips::Find("beep"), 1), -1);
  EXPECT_EQ(Audio::Play(*AudioClips::Find("beep"), 1), -1);
  EXPECT_EQ(Audio::PlayLog().size(), 2u) << "silent plays are still recorded";
  size_t lines = 0;
  // Finding the text at position 0 makes this a prefix match. Opening and both plays each meet the
  // missing device, yet the failure is remembered and reported once.
  for (const auto& e : Log::Captured()) lines += e.text.rfind("audio: no sound device", 0) == 0;
  EXPECT_EQ(lines, 1u);
  Audio::Close();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_TRUE(Audio::Open()) << "closing forgets the failure";
  Audio::Close();
}

// A component that names clips, as the game's sound component does.
class ClipHolder : public Component {
 public:
  AudioClip hit;
  std::vector<AudioClip> more;
  // Each field is visited under the key it has in template JSON. Both the single clip and the list
  // go through the visitor, which is how linking can reach the names inside them.
  void Fields(FieldVisitor& v) override {
    v("hit", hit);
    v("more", more);
  }
};

TEST(ClipNames, TemplatesNamingUnknownClipsFailToLink) {
  // The type has to be registered before the templates below can name it as a component.
  ComponentRegistry::Register<ClipHolder>("ClipHolder");
  AudioClips::Clear();
  ASSERT_EQ(AudioClips::LoadText(R"({"beep": {}})", "test"), std::nullopt);

  TemplateLibrary good;
  ASSERT_EQ(good.AddTemplateText("Good", R"({"name": "G", "components": [
      {"type": "ClipHolder", "hit": "beep", "more": ["beep", ""]}]})",
                                 "good.json"),
            std::nullopt);
  ASSERT_EQ(good.Link(), std::nullopt);
  const auto* proto = good.Find("Good")->RootPrototype<ClipHolder>();
  ASSERT_NE(proto, nullptr);
  EXPECT_EQ(proto->hit.name(), "beep");
  // The empty name is accepted at link time and keeps its place in the list, so two entries
  // remain.
  ASSERT_EQ(proto->more.size(), 2u);

  TemplateLibrary bad;
  // Adding the template succeeds despite the unknown clip; names are checked in Link, which must
  // then say where the bad one is.
  ASSERT_EQ(bad.AddTemplateText("Bad", R"({"name": "Root", "children": [{"name": "Speaker",
      "components": [{"type": "ClipHolder", "more": ["beep", "bang"]}]}]})",
                                "bad.json"),
            std::nullopt);
  auto err = bad.Link();
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->file, "bad.json");
  // The path uses zero-based indexes: the first child, its first component, then entry 1 of
  // "more", which is "bang" after the valid "beep".
  EXPECT_EQ(err->where, "/children/0/components/0/more/1");
  EXPECT_NE(err->message.find("\"bang\""), std::string::npos) << err->message;
}

}  // namespace
}  // namespace swathe
