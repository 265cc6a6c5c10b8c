/*
 * Checks that SoundManager starts the clips it is asked for, with the play log standing in for
 * real output: each started clip leaves an entry with its name and effective volume. The clip
 * table, play log and listener volume are shared static state, so the fixture resets them around
 * each test.
 */
#include "core/SoundManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/audio/AudioClip.hpp"
#include "support/CoreTestSupport.hpp"

namespace swathe {
namespace {

class SoundManagerTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    RegisterAudioComponents();
    AudioClips::Clear();
    // LoadText returns an error, so false means success. The clips have to be known before the
    // scene loads, because a clip field naming an unknown clip fails the load.
    ASSERT_FALSE(AudioClips::LoadText(R"({"levelFinish": {"wave": "sine", "duration": 0.2},
        "levelCheck": {"wave": "square", "duration": 0.1}})",
                                      "sounds.json"));
    Audio::ClearPlayLog();
    LoadScene(R"({"objects": [{"name": "Sound", "components": [{"type": "AudioSource"},
        {"type": "SoundManager", "levelFinish": "levelFinish", "levelCheck": "levelCheck"}]}]})");
  }
  void TearDown() override {
    AudioListener::SetVolume(1);
    CoreTest::TearDown();
    AudioClips::Clear();
  }
};

TEST_F(SoundManagerTest, TwoRequestsInOneFramePlayTogether) {
  SoundManager* sm = SoundManager::Instance.Get();
  ASSERT_NE(sm, nullptr);
  sm->PlayOneShotSound(sm->levelFinish, 1);
  sm->PlayOneShotSound(sm->levelCheck, 1);
  ASSERT_EQ(Audio::PlayLog().size(), 2u);
  EXPECT_EQ(Audio::PlayLog()[0].clip, "levelFinish");
  EXPECT_EQ(Audio::PlayLog()[1].clip, "levelCheck");
  sm->PlayOneShotSound(sm->newCutter, 1);  // an empty clip field plays nothing
  EXPECT_EQ(Audio::PlayLog().size(), 2u);
}

TEST_F(SoundManagerTest, SoundOffStillStartsTheClipAtVolumeZero) {
  SoundManager* sm = SoundManager::Instance.Get();
  AudioListener::SetVolume(0);
  sm->PlayOneShotSound(sm->levelFinish, 1);
  AudioListener::SetVolume(1);
  sm->PlayOneShotSound(sm->levelFinish, 1);
  // Two entries prove that the muted request was not skipped. The first still reads 0 after the
  // volume went back up, so the log keeps the volume at the start.
  ASSERT_EQ(Audio::PlayLog().size(), 2u);
  EXPECT_FLOAT_EQ(Audio::PlayLog()[0].effectiveVolume, 0.0f);
  EXPECT_FLOAT_EQ(Audio::PlayLog()[1].effectiveVolume, 1.0f);
}

TEST_F(SoundManagerTest, UnknownClipNamesFailTheLoad) {
  TemplateLibrary l;
  auto err = l.SetSceneText(R"({"objects": [{"name": "S", "components": [
      {"type": "SoundManager", "levelWin": "fanfare"}]}]})",
                            "scene.json");
  // Either step may report the unknown name; the path must lead to the exact field.
  if (!err) err = l.Link();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->where, "/objects/0/components/0/levelWin");
}

}  // namespace
}  // namespace swathe
