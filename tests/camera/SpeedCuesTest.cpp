// Speed cues on the fixture race: they show once the vehicle is up to speed,
// kick the field of view on a pad, and never move the camera rig's camera or
// the race itself.
#include <gtest/gtest.h>

#include "camera/SpeedCues.hpp"
#include "core/ComfortSettings.hpp"
#include "platform/render/Camera.hpp"
#include "support/RaceFixture.hpp"

namespace swathe::test {
namespace {

constexpr const char* kCues =
    R"(, {"name": "Cues", "components": [{"type": "SpeedCues", "mCamera": "Main Camera"}]})";

class SpeedCuesTest : public RaceFixture {
 protected:
  void TearDown() override {
    ComfortSettings::reduceMotion = false;
    RaceFixture::TearDown();
  }
  SpeedCues& cues() { return *scene->Find("Cues")->GetComponent<SpeedCues>(); }
  Camera& camera() { return *scene->Find("Main Camera")->GetComponent<Camera>(); }
  // The store's comfort choices load with the game; `reduceMotion` is set after.
  void Race(int frames, bool reduceMotion = false) {
    UntilLoaded();
    ComfortSettings::reduceMotion = reduceMotion;
    gm().StartNewGame();
    Frames(frames);
  }
};

TEST_F(SpeedCuesTest, StrengthGrowsFromTheCueSpeedToFullSpeed) {
  Load(kCues);
  const SpeedCues& c = cues();  // cueSpeed 12, fullSpeed 22
  const struct {
    float speed, strength;
  } cases[] = {{-5, 0}, {0, 0}, {12, 0}, {17, 0.5f}, {22, 1}, {40, 1}};
  for (const auto& k : cases) EXPECT_FLOAT_EQ(c.Strength(k.speed), k.strength) << k.speed;
}

TEST_F(SpeedCuesTest, ARaceAtSpeedShowsStreaksAndSwaysOnlyTheView) {
  Load(kCues);
  Race(150);
  ASSERT_GT(player().currentSpeedZ, 15);
  EXPECT_GT(cues().visibleStreaks(), 0);
  EXPECT_GT(camera().fieldOfViewNudge, 0.5f);
  EXPECT_GT(std::abs(camera().rollNudge) + glm::length(camera().viewNudge), 0);
  const Vec3 camPos = camera().transform().position();
  const Quat camRot = camera().transform().rotation();
  const float fov = camera().fieldOfView;
  const Vec3 carPos = player().transform().position();
  const int cuts = gm().mCutGrassCount();

  // The same race without the cues: the rig's camera and the race are the same.
  scene.reset();
  Random::InitState(1);
  Load();
  Race(150);
  EXPECT_EQ(camera().fieldOfViewNudge, 0);
  EXPECT_EQ(camera().transform().position(), camPos);
  EXPECT_EQ(camera().transform().rotation(), camRot);
  EXPECT_EQ(camera().fieldOfView, fov);
  EXPECT_EQ(player().transform().position(), carPos);
  EXPECT_EQ(gm().mCutGrassCount(), cuts);
}

TEST_F(SpeedCuesTest, APadKicksTheFieldOfViewThenItEasesBack) {
  for (bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
    scene.reset();
    Load(kCues);
    Race(60, reduce);
    const float before = cues().fieldOfViewKick();
    player().isAddSpeed = true;
    Frames(1);
    const float kick = cues().fieldOfViewKick();
    EXPECT_NEAR(kick - before, cues().padKick * (reduce ? 0.5f : 1.0f), 0.5f);
    // Staying on the pad does not kick again.
    Frames(1);
    EXPECT_LT(cues().fieldOfViewKick(), kick);
    player().isAddSpeed = false;
    Frames(60);
    EXPECT_LT(cues().fieldOfViewKick(), kick * 0.15f);
    if (reduce) {
      EXPECT_EQ(cues().visibleStreaks(), 0);
      EXPECT_EQ(camera().rollNudge, 0);
      EXPECT_EQ(camera().viewNudge, Vec3(0));
    }
  }
}

TEST_F(SpeedCuesTest, TheCuesFadeWhenTheRaceEnds) {
  Load(kCues);
  Race(150);
  ASSERT_GT(cues().visibleStreaks(), 0);
  gm().GamePreOver(false);
  Frames(120);
  EXPECT_EQ(cues().visibleStreaks(), 0);
  EXPECT_LT(camera().fieldOfViewNudge, 0.1f);
}

}  // namespace
}  // namespace swathe::test
