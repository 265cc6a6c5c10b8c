// Animator playback through the real frame loop (no renderer needed: the
// animator runs in LateUpdate, headless too).
#include <gtest/gtest.h>

#include "platform/base/Log.hpp"
#include "platform/render/Animator.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"

namespace swathe {
namespace {

constexpr double kFrame = 1.0 / 60.0;

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::ClearCapture();
    figure = scene.CreateObject("Figure");
    arm = scene.CreateObject("Arm", scene.CreateObject("Body", figure));
    animator = figure->AddComponent<Animator>();
    animator->crossFade = 0;
    AnimState raise;
    raise.name = "MoveHand";
    raise.loop = true;
    raise.tracks.push_back({"Body/Arm", AnimProperty::Position, {{0, 0, 0, 0}, {1, 0, 2, 0}}});
    raise.tracks.push_back({"Body/Arm", AnimProperty::Rotation, {{0, 0, 0, 0}, {1, 0, 90, 0}}});
    AnimState die;
    die.name = "Die";
    die.loop = false;
    die.tracks.push_back({"Body", AnimProperty::Scale, {{0, 1, 1, 1}, {0.5f, 1, 0.2f, 1}}});
    AnimState chair;
    chair.name = "OnChair";
    chair.tracks.push_back({"Body/Arm", AnimProperty::Position, {{0, 5, 0, 0}}});
    animator->states = {raise, die, chair};
    animator->transitions.push_back({"Seated", true, "", "OnChair"});
    animator->transitions.push_back({"Seated", false, "OnChair", "MoveHand"});
  }
  // Runs frames totalling `seconds` of game time.
  void Run(double seconds) {
    const int n = static_cast<int>(std::lround(seconds / kFrame));
    for (int i = 0; i < n; ++i) scene.Frame(kFrame);
  }

  Scene scene;
  GameObject* figure = nullptr;
  GameObject* arm = nullptr;
  Animator* animator = nullptr;
};

// Hears the animator's events, in order; on an "Off" it switches the animator off.
class EventLog : public Component, public AnimationEventReceiver {
 public:
  std::vector<std::string> heard;
  void OnAnimationEvent(const std::string& message) override {
    heard.push_back(message);
    if (message == "Off") GetComponent<Animator>()->SetEnabled(false);
  }
};

TEST_F(AnimatorTest, EventsAreHeardOnceEachTimeTheStatePassesThem) {
  auto* log = figure->AddComponent<EventLog>();
  animator->states[1].events = {{0.25f, "Halfway"}, {0.5f, "Down"}};  // Die lasts 0.5 s
  animator->states[0].events = {{0.5f, "Swing"}};                     // MoveHand loops every 1 s
  animator->Play("Die");
  Run(0.2);
  EXPECT_TRUE(log->heard.empty());
  Run(0.1);
  EXPECT_EQ(log->heard, (std::vector<std::string>{"Halfway"}));
  Run(1.0);  // held on its last pose: the end is heard once
  EXPECT_EQ(log->heard, (std::vector<std::string>{"Halfway", "Down"}));
  log->heard.clear();
  animator->Play("MoveHand");
  Run(2.6);  // passes 0.5, 1.5 and 2.5
  EXPECT_EQ(log->heard, (std::vector<std::string>{"Swing", "Swing", "Swing"}));
  // A receiver that switches the animator off stops what comes after.
  log->heard.clear();
  animator->states[1].events = {{0.1f, "Off"}, {0.3f, "Later"}};
  animator->Play("Die");
  Run(0.5);
  EXPECT_EQ(log->heard, (std::vector<std::string>{"Off"}));
}

// Counts the physics steps; hears the animator's events with the step they came in.
class StepLog : public Component, public AnimationEventReceiver {
 public:
  int steps = 0;
  std::vector<std::pair<std::string, int>> heard;
  void FixedUpdate() override { ++steps; }
  void OnAnimationEvent(const std::string& message) override { heard.emplace_back(message, steps); }
};

// A figure that animates at the physics step hears its events, and holds its
// pose, at the same step whatever the frame rate; one that animates per frame
// hears them at the end of whichever frame passed them.
TEST_F(AnimatorTest, APhysicsAnimatorFiresItsEventsAtTheSameStepAtAnyFrameRate) {
  struct Heard {
    std::vector<std::pair<std::string, int>> events;
    float scaleAtEvent = 0;
  };
  auto play = [](double frame) {
    Scene s;
    GameObject* fig = s.CreateObject("Figure");
    GameObject* body = s.CreateObject("Body", fig);
    auto* anim = fig->AddComponent<Animator>();
    anim->animatePhysics = true;
    anim->crossFade = 0;
    AnimState die;
    die.name = "Die";
    die.loop = false;
    die.tracks.push_back({"Body", AnimProperty::Scale, {{0, 1, 1, 1}, {0.5f, 1, 0.2f, 1}}});
    die.events = {{0.3f, "Halfway"}, {0.5f, "Down"}};
    anim->states = {die};
    auto* log = fig->AddComponent<StepLog>();
    anim->Play("Die");
    Heard out;
    while (s.clock().time < 1.0) {
      s.Frame(frame);
      if (out.scaleAtEvent == 0 && log->heard.size() == 2)
        out.scaleAtEvent = body->transform().localScale().y;
    }
    out.events = log->heard;
    return out;
  };
  const Heard ref = play(1.0 / 60);
  ASSERT_EQ(ref.events.size(), 2u);
  EXPECT_EQ(ref.events[0].first, "Halfway");
  EXPECT_EQ(ref.events[1].first, "Down");
  // The steps are 0.02 s long: 0.3 s and 0.5 s are passed around the 15th and
  // the 25th (the last bits of the summed step lengths decide which side).
  EXPECT_NEAR(ref.events[0].second, 15, 1);
  EXPECT_NEAR(ref.events[1].second, 25, 1);
  EXPECT_NEAR(ref.scaleAtEvent, 0.2f, 1e-5f);
  for (double fps : {15.0, 30.0, 144.0}) {
    SCOPED_TRACE(testing::Message() << fps << " fps");
    const Heard r = play(1.0 / fps);
    EXPECT_EQ(r.events, ref.events);
  }
}

// Once a physics animator's one-shot state has put its last pose down, it
// leaves the parts to whatever moves them next (a ragdoll taking over).
TEST_F(AnimatorTest, APhysicsAnimatorLeavesAHeldPoseToWhatMovesItNext) {
  animator->animatePhysics = true;
  animator->Play("Die");
  Run(1.0);
  GameObject* body = figure->FindChild("Body");
  EXPECT_NEAR(body->transform().localScale().y, 0.2f, 1e-4f);
  body->transform().SetLocalScale(Vec3(1, 3, 1));
  Run(0.5);
  EXPECT_FLOAT_EQ(body->transform().localScale().y, 3.0f);
  // Played again, it animates the parts once more.
  animator->Play("Die");
  Run(1.0);
  EXPECT_NEAR(body->transform().localScale().y, 0.2f, 1e-4f);
  // A looping state keeps animating at the physics step.
  animator->Play("MoveHand");
  Run(0.5);
  EXPECT_NEAR(arm->transform().localPosition().y, 1.0f, 0.05f);
}

TEST_F(AnimatorTest, PlayedStateMovesTheChildAlongItsTrack) {
  animator->Play("MoveHand");
  EXPECT_EQ(animator->currentState(), "MoveHand");
  Run(0.5);
  EXPECT_NEAR(arm->transform().localPosition().y, 1.0f, 0.05f);
  EXPECT_NEAR(arm->transform().localEulerAngles().y, 45.0f, 2.0f);
  // A looping state wraps around.
  Run(0.75);
  EXPECT_NEAR(arm->transform().localPosition().y, 0.5f, 0.05f);
}

TEST_F(AnimatorTest, OneShotStateHoldsItsLastPose) {
  animator->Play("Die");
  Run(2.0);
  EXPECT_NEAR(figure->FindChild("Body")->transform().localScale().y, 0.2f, 1e-4f);
  EXPECT_EQ(animator->currentState(), "Die");
}

TEST_F(AnimatorTest, FollowsScaledGameTime) {
  scene.clock().timeScale = 0.5f;
  animator->Play("MoveHand");
  Run(0.5);
  EXPECT_NEAR(arm->transform().localPosition().y, 0.5f, 0.05f);
}

TEST_F(AnimatorTest, DisabledAnimatorFreezesThePose) {
  animator->Play("MoveHand");
  Run(0.25);
  const float y = arm->transform().localPosition().y;
  animator->SetEnabled(false);
  Run(0.5);
  EXPECT_FLOAT_EQ(arm->transform().localPosition().y, y);
  animator->SetEnabled(true);
  Run(0.25);
  EXPECT_GT(arm->transform().localPosition().y, y + 0.3f);
}

TEST_F(AnimatorTest, UnknownStateIsLoggedAndChangesNothing) {
  animator->Play("MoveHand");
  Run(0.25);
  animator->Play("Dance");
  EXPECT_EQ(animator->currentState(), "MoveHand");
  EXPECT_TRUE(Log::Contains("Animator on \"Figure\": no state \"Dance\""));
  Run(0.25);
  EXPECT_NEAR(arm->transform().localPosition().y, 1.0f, 0.05f);
}

TEST_F(AnimatorTest, BoolParametersDriveTransitions) {
  animator->Play("MoveHand");
  animator->SetBool("Seated", true);
  EXPECT_TRUE(animator->GetBool("Seated"));
  EXPECT_EQ(animator->currentState(), "OnChair");
  EXPECT_FLOAT_EQ(arm->transform().localPosition().x, 5.0f);  // applied at once
  animator->SetBool("Seated", false);
  EXPECT_EQ(animator->currentState(), "MoveHand");
  EXPECT_FALSE(animator->GetBool("Unset"));
}

TEST_F(AnimatorTest, CrossFadeBlendsFromThePreviousPose) {
  animator->crossFade = 0.2f;
  animator->Play("OnChair");  // first state: no blend
  EXPECT_FLOAT_EQ(arm->transform().localPosition().x, 5.0f);
  animator->Play("MoveHand");
  Run(0.1);
  const float x = arm->transform().localPosition().x;
  EXPECT_GT(x, 1.5f);
  EXPECT_LT(x, 3.5f);
  Run(0.2);
  EXPECT_NEAR(arm->transform().localPosition().x, 0.0f, 1e-4f);
}

TEST_F(AnimatorTest, DefaultStatePlaysWhenEnabledAndCopiesKeepTheClips) {
  animator->defaultState = "Die";
  Animator copy(*animator);
  GameObject* other = scene.CreateObject("Other");
  scene.CreateObject("Body", other);
  Animator* placed = static_cast<Animator*>(other->AddComponent(std::make_unique<Animator>(copy)));
  EXPECT_EQ(placed->currentState(), "Die");
  Run(1.0);
  EXPECT_NEAR(other->FindChild("Body")->transform().localScale().y, 0.2f, 1e-4f);
  // The original's own figure did not move.
  EXPECT_FLOAT_EQ(figure->FindChild("Body")->transform().localScale().y, 1.0f);
}

}  // namespace
}  // namespace swathe
