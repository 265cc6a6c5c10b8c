// RotateSelf spins about the first flagged axis of x, y, z, by a fixed angle
// every frame whatever the frame's length, about the object's own axes.
#include <gtest/gtest.h>

#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"
#include "track/RotateSelf.hpp"

namespace swathe {
namespace {

struct SpinCase {
  const char* name;
  bool x, y, z;
  Vec3 axis;  // expected; zero: no spin
};

class RotateSelfTest : public ::testing::TestWithParam<SpinCase> {};

TEST_P(RotateSelfTest, SpinsAboutTheFirstFlaggedAxisOfItsOwnFrame) {
  const SpinCase& c = GetParam();
  Scene scene;
  GameObject* g = scene.CreateObject("Wheel");
  // Turned to start with, so a spin about world axes would show.
  const Quat start = EulerDegrees(0, 90, 30);
  g->transform().SetLocalRotation(start);
  auto* spin = g->AddComponent<RotateSelf>();
  spin->rotateX = c.x;
  spin->rotateY = c.y;
  spin->rotateZ = c.z;
  spin->rotateSpeed = 3;
  scene.Frame(1.0 / 60);
  scene.Frame(1.0 / 30);  // a long frame turns no further than a short one
  scene.Frame(1.0 / 120);
  const Quat want = c.axis == Vec3(0) ? start : start * glm::angleAxis(glm::radians(9.0f), c.axis);
  const Quat got = g->transform().localRotation();
  EXPECT_GT(std::abs(glm::dot(got, want)), 1 - 1e-6f)
      << "got " << glm::degrees(glm::angle(got * glm::inverse(want))) << " degrees off";
}

INSTANTIATE_TEST_SUITE_P(
    Flags, RotateSelfTest,
    ::testing::Values(SpinCase{"YOnly", false, true, false, {0, 1, 0}},
                      SpinCase{"XAndYSpinsAboutX", true, true, false, {1, 0, 0}},
                      SpinCase{"YAndZSpinsAboutY", false, true, true, {0, 1, 0}},
                      SpinCase{"ZOnly", false, false, true, {0, 0, 1}},
                      SpinCase{"NoneStandsStill", false, false, false, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<SpinCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace swathe
