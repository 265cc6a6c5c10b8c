/*
 * Checks the camera code at three levels: the key curve as a plain function, the race camera
 * inside the full race fixture, and the shaker alone in a small scene. The scene tests set up
 * state, run a fixed number of frames and read positions back, so the expected values follow from
 * the frame count.
 */
#include <gtest/gtest.h>

#include "camera/CameraManager.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/render/Camera.hpp"
#include "platform/scene/Scene.hpp"
#include "support/RaceFixture.hpp"

namespace swathe {
namespace {

constexpr double kFrame = 1.0 / 60.0;

TEST(CurveTest, StepsLinearlyBetweenKeysAndHoldsTheEnds) {
  const std::vector<CurveKey> keys{{0, 0}, {1, 2}, {3, 0}};
  // Between keys 1 and 3 the value falls from 2 to 0, so t = 2, halfway along, gives 1.
  const struct {
    float t, value;
  } cases[] = {{-1, 0}, {0, 0}, {0.25f, 0.5f}, {1, 2}, {2, 1}, {3, 0}, {9, 0}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(EvaluateCurve(keys, c.t), c.value) << c.t;
  EXPECT_EQ(EvaluateCurve({}, 0.5f), 0);
}

// The rig over the race fixture's world.
class CameraRigTest : public test::RaceFixture {};

TEST_F(CameraRigTest, RaceCameraWeighsEachAxisByItsSpeed) {
  Load();
  UntilLoaded();
  CameraManager* rig = CameraManager::instance.Get();
  Camera* cam = rig->mCamera.Get();
  gm().mGameState = E_GameState::RunGame;
  // Hold the vehicle still, with the published speeds set below.
  player().isDamage = true;
  player().GetComponent<Rigidbody>()->SetKinematic(true);
  player().currentSpeedX = 0;
  player().currentSpeedY = 0;
  player().currentSpeedZ = 10;
  const Vec3 c0 = cam->transform().position();
  // The target is read before the frame runs, which holds only because the vehicle is kept still.
  // One frame then closes a fixed part of each gap: 4/60 in x, 11/60 in y and half in z.
  const Vec3 t = player().transform().position() + rig->inGameOffsetValue();
  Frames(1);
  const Vec3 c1 = cam->transform().position();
  EXPECT_NEAR(c1.x, c0.x + (t.x - c0.x) * 4 / 60.0f, 1e-3);
  EXPECT_NEAR(c1.y, c0.y + (t.y - c0.y) * 11 / 60.0f, 1e-3);
  EXPECT_NEAR(c1.z, c0.z + (t.z - c0.z) * 30 / 60.0f, 1e-3);
  // Frozen in OverGame.
  gm().mGameState = E_GameState::OverGame;
  Frames(5);
  EXPECT_EQ(cam->transform().position(), c1);
}

class CamShakeTest : public ::testing::Test {
 protected:
  CamShake* MakeShaker(Vec3 rest) {
    GameObject* g = scene.CreateObject("shaker");
    g->transform().SetLocalPosition(rest);
    return g->AddComponent<CamShake>();
  }
  Scene scene;
};

TEST_F(CamShakeTest, PublishesItselfBeforeItsFirstFrameTheLatestWins) {
  CamShake* first = MakeShaker({0, 0, 0});
  scene.Frame(kFrame);
  EXPECT_EQ(CamShake::cs.Get(), first);
  CamShake* second = MakeShaker({0, 0, 0});
  scene.Frame(kFrame);
  EXPECT_EQ(CamShake::cs.Get(), second);
  // The first shaker is still alive here, yet the reference ends up empty instead of falling back
  // to it.
  scene.Destroy(second->gameObject());
  scene.Frame(kFrame);
  EXPECT_FALSE(CamShake::cs) << "a destroyed shaker is no longer published";
}

TEST_F(CamShakeTest, AShakeFollowsTheCurveForOneOverMSecondsAndLeavesItsLastOffset) {
  const Vec3 rest(1, 2, 3);
  CamShake* shaker = MakeShaker(rest);
  shaker->m = 2;  // half a second
  scene.Frame(kFrame);
  EXPECT_EQ(shaker->transform().localPosition(), rest) << "still until shaken";

  shaker->Shake(0.5f);
  std::vector<float> offsets;
  // At m = 2 the shake lasts 30 frames; the ten extra ones show that the offset stays put
  // afterwards. Frame 15 expects 0.5 * (1 - 0.5) = 0.25, and frame 29, the last to move the node,
  // about 0.017.
  for (int i = 0; i < 40; ++i) {
    scene.Frame(kFrame);
    offsets.push_back(glm::length(shaker->transform().localPosition() - rest));
  }
  // Frame k (from 0) draws at myTime = 1 - k * 2/60, on the default curve ac(t) = t.
  for (int k = 0; k < 30; ++k)
    EXPECT_NEAR(offsets[k], 0.5f * (1 - k * 2.0f / 60), 1e-4) << "frame " << k;
  for (int k = 30; k < 40; ++k) EXPECT_FLOAT_EQ(offsets[k], offsets[29]) << "frame " << k;
  EXPECT_GT(offsets[29], 0) << "nothing moves the node back to its rest";
}

}  // namespace
}  // namespace swathe
