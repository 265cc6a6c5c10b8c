// The nameplate itself: where it stands and how much of it shows.
#include <gtest/gtest.h>

#include "support/ScreensFixture.hpp"
#include "ui/BloodUI.hpp"
#include "ui/UIManager.hpp"

namespace swathe::test {
namespace {

using BloodUITest = ScreensFixture;

TEST_F(BloodUITest, APlateRightAtTheCameraFadesOutAndComesBackWhole) {
  LoadScreens(R"(, {"name": "Player2", "components": [{"type": "UIManager", "isAI": true}]})");
  UntilLoaded();
  GameObject& rival = *scene->Find("Player2");
  UIManager* ai = rival.GetComponent<UIManager>();
  ai->InitUI();
  ASSERT_TRUE(Tap("ButtonStartGame"));
  Frames(30);
  BloodUI& plate = *ai->bloodUI;
  const Color name = plate.PlayerName->color, pill = plate.background->color;
  const float shadow = plate.PlayerName->shadowColor.a;
  ASSERT_GT(shadow, 0) << "the template gives the name a shadow";
  const GameObject& cam = *scene->Find("Main Camera");

  // The rival put back right under the camera: its plate (gap above it) at the lens.
  struct Case {
    float distance;  // from the camera to the plate
    float lo, hi;    // the share of the plate shown (the camera moves a little meanwhile)
  };
  const Case cases[] = {{0.5f, 0, 0}, {1.5f, 0, 0}, {3.25f, 0.2f, 0.8f}, {9, 1, 1}};
  for (const Case& c : cases) {
    rival.transform().SetPosition(cam.transform().position() + Vec3(0, 0, c.distance) - plate.gap);
    Frames(1);
    const float shown = plate.PlayerName->color.a / name.a;
    EXPECT_GE(shown, c.lo) << c.distance;
    EXPECT_LE(shown, c.hi) << c.distance;
    EXPECT_NEAR(plate.PlayerName->shadowColor.a, shadow * shown, 1e-4f) << c.distance;
    EXPECT_NEAR(plate.background->color.a, pill.a * shown, 1e-4f) << c.distance;
  }
  EXPECT_EQ(plate.PlayerName->color, name) << "back whole, colour and all";
  EXPECT_EQ(plate.background->color, pill);
}

}  // namespace
}  // namespace swathe::test
