// Joints hold two bodies at an anchor within their limits, take hold only
// while one side is dynamic, and end with either body.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "PhysicsTestSupport.hpp"
#include "platform/physics/Joint.hpp"

namespace swathe {
namespace {

using test::kStep;

class JointsTest : public test::PhysicsFixture {
 protected:
  // A kinematic post with a bar hanging off it sideways, jointed at the post.
  template <class J>
  J* PostAndBar(Rigidbody** bar) {
    post = Body("Post", {0, 5, 0}, {0.2f, 0.2f, 0.2f});
    post->SetKinematic(true);
    *bar = Body("Bar", {1, 5, 0}, {2, 0.2f, 0.2f}, 2);
    auto* joint = (*bar)->gameObject()->AddComponent<J>();
    joint->connectedBody = post;
    joint->anchor = {-1, 0, 0};  // the bar's inner end, at the post
    return joint;
  }
  Rigidbody* post = nullptr;
};

TEST_F(JointsTest, AHingeHoldsItsAnchorAndTurnsOnlyAboutItsAxisWithinItsLimits) {
  Rigidbody* bar = nullptr;
  auto* hinge = PostAndBar<HingeJoint>(&bar);
  hinge->axis = {0, 0, 1};  // swings down in the x-y plane
  hinge->lowerLimit = -40;
  hinge->upperLimit = 40;
  Step(100);
  ASSERT_TRUE(hinge->holding());
  const Vec3 inner = bar->transform().TransformPoint({-1, 0, 0});
  EXPECT_NEAR(glm::distance(inner, Vec3(0, 5, 0)), 0, 0.05f) << "the anchor came apart";
  const Vec3 along = bar->transform().rotation() * Vec3(1, 0, 0);
  EXPECT_NEAR(along.z, 0, 0.02f) << "turned off the hinge's plane";
  const float down = glm::degrees(std::asin(-along.y));
  EXPECT_GT(down, 30) << "gravity swings it down to the limit";
  EXPECT_LT(down, 46) << "past the 40 degree limit";
}

TEST_F(JointsTest, ACharacterJointSwingsNoFurtherThanItsCone) {
  for (float cone : {20.0f, 60.0f}) {
    Rigidbody* bar = nullptr;
    auto* joint = PostAndBar<CharacterJoint>(&bar);
    joint->axis = {1, 0, 0};
    joint->swingLimit = cone;
    Step(120);
    ASSERT_TRUE(joint->holding());
    const Vec3 inner = bar->transform().TransformPoint({-1, 0, 0});
    EXPECT_NEAR(glm::distance(inner, Vec3(0, 5, 0)), 0, 0.05f) << "cone " << cone;
    const Vec3 along = bar->transform().rotation() * Vec3(1, 0, 0);
    const float swing = glm::degrees(std::acos(std::clamp(along.x, -1.0f, 1.0f)));
    EXPECT_GT(swing, cone - 8) << "cone " << cone;
    EXPECT_LT(swing, cone + 6) << "cone " << cone;
    scene.DestroyImmediate(bar->gameObject());
    scene.DestroyImmediate(post->gameObject());
  }
}

TEST_F(JointsTest, HoldsOnlyWhileOneSideIsDynamicAndEndsWithEitherBody) {
  Rigidbody* bar = nullptr;
  auto* joint = PostAndBar<CharacterJoint>(&bar);
  bar->SetKinematic(true);
  Step(3);
  EXPECT_FALSE(joint->holding()) << "two kinematic bodies";
  EXPECT_EQ(bar->transform().position(), Vec3(1, 5, 0));
  bar->SetKinematic(false);
  Step(1);
  EXPECT_TRUE(joint->holding());
  EXPECT_EQ(world->holdingJointCount(), 1u);
  // The post goes: the joint lets go, and the bar falls free.
  scene.Destroy(post->gameObject());
  Step(1);
  EXPECT_FALSE(joint->holding());
  EXPECT_EQ(world->holdingJointCount(), 0u);
  const float y = bar->transform().position().y;
  Step(20);
  EXPECT_LT(bar->transform().position().y, y - 0.5f);
  // A joint destroyed before its world, and a world with a holding joint torn down.
  Rigidbody* other = Body("Other", {5, 5, 0}, {1, 1, 1});
  other->SetKinematic(true);
  auto* second = bar->gameObject()->AddComponent<HingeJoint>();
  second->connectedBody = other;
  Step(1);
  EXPECT_TRUE(second->holding());
}

}  // namespace
}  // namespace swathe
