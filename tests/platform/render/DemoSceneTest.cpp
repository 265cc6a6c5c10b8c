// The render demo templates (this folder's data/render_demo) load through the
// real template library and show everything the renderer does: instanced
// plants (the test meshes), a lit and fogged field,
// particles, trails, a blob shadow and an animated driver. Set
// SWATHE_RENDER_DEMO_PNG to a file name to keep the picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/render/Animator.hpp"
#include "platform/scene/Template.hpp"
#include "support/GlFixture.hpp"

namespace swathe {
namespace {

class DemoSceneTest : public test::GlTest {};

TEST_F(DemoSceneTest, DemoTemplatesRenderEveryKindOfThing) {
  RegisterRenderComponents();
  TemplateLibrary lib;
  const std::filesystem::path dir = std::filesystem::path(SWATHE_TEST_DIR) / "data" / "render_demo";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    auto err = lib.AddTemplateFile(entry.path());
    ASSERT_FALSE(err) << err->ToString();
  }
  auto err = lib.Link();
  ASSERT_FALSE(err) << err->ToString();
  const TemplateDef* demo = lib.Find("RenderDemo");
  ASSERT_NE(demo, nullptr);
  GameObject* root = scene->Instantiate(*demo);
  GameObject* driver = root->FindChild("Rig/Cutter/Driver");
  ASSERT_NE(driver, nullptr);
  Animator* anim = driver->GetComponent<Animator>();
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->currentState(), "MoveHand");
  const Quat armStart = driver->FindChild("ArmL")->transform().localRotation();

  for (int i = 0; i < 119; ++i) Frame();
  const Image img = Shot();
  const RenderStats& s = renderer->stats();
  EXPECT_GT(s.meshInstances, 2000);
  EXPECT_LE(s.drawCalls, 40);
  EXPECT_GT(s.particles, 50);
  EXPECT_GT(s.trailSegments, 4);
  EXPECT_EQ(s.shadows, 1);
  EXPECT_GT(AngleDegrees(armStart, driver->FindChild("ArmL")->transform().localRotation()), 5.0f);
  // The rig drove forward: the cutter is 8 units a second down the track.
  EXPECT_NEAR(root->FindChild("Rig")->transform().localPosition().z, 16, 0.5f);
  // Sky at the top, field at the bottom.
  const test::Rgb top = At(img, 0.5f, 0.02f);
  const test::Rgb bottom = At(img, 0.1f, 0.95f);
  EXPECT_GT(top.b, top.g);
  EXPECT_GT(bottom.g, bottom.r);
  EXPECT_GT(bottom.g, bottom.b);
  if (const char* keep = std::getenv("SWATHE_RENDER_DEMO_PNG")) {
    std::string error;
    EXPECT_TRUE(SavePng(keep, img, error)) << error;
  }
}

}  // namespace
}  // namespace swathe
