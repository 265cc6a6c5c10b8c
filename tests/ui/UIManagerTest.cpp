// Nameplates over the vehicles and the ground/air trail switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/ScreensFixture.hpp"
#include "ui/BloodUI.hpp"
#include "ui/UIManager.hpp"

namespace swathe::test {
namespace {

// Checks the plate that each vehicle's UIManager hangs in the game manager's shared container, and
// the two trail objects it switches by height. The plate tests follow a plate from creation
// through reset, vehicle switch and race end, counting those in the container so that leftovers
// show up. The trail tests place a probe over a box far from the race and compare the active trail
// with the expected height, or with a ray cast by the test itself.
class NameplateTest : public ScreensFixture {
 protected:
  GameObject& Container() { return *gm().bloodUITrans; }
  size_t LivePlates() {
    size_t n = 0;
    // A destroyed object can still be a child until it is really removed, so pending ones are left
    // out. The whole && expression is a bool and adds 0 or 1.
    for (size_t i = 0; i < Container().childCount(); ++i)
      n += !Container().child(i)->destroyPending() && Container().child(i)->GetComponent<BloodUI>();
    return n;
  }
};

TEST_F(NameplateTest, ThePlayersPlateSaysYouInYellowAndFollowsTheVehicle) {
  LoadScreens();
  UntilLoaded();
  UIManager* ui = player().GetComponent<UIManager>();
  ASSERT_TRUE(ui);
  BloodUI* plate = ui->bloodUI.Get();
  ASSERT_TRUE(plate) << "the vehicle made its plate before its first frame";
  EXPECT_EQ(plate->gameObject()->parent(), &Container());
  EXPECT_EQ(plate->transform().localScale(), Vec3(0.01f));
  EXPECT_EQ(plate->player.Get(), ui);
  EXPECT_EQ(plate->PlayerName->text, "You");
  EXPECT_EQ(plate->PlayerName->color, (Color{1.0f, 0.91f, 0.14f, 1}));
  const std::string picture = plate->image->sprite.name();
  // rfind from position 0 can only match at the very start, so this is a prefix test; which avatar
  // was picked is left open.
  EXPECT_EQ(picture.rfind("avatar_", 0), 0u) << picture;

  ASSERT_TRUE(Tap("ButtonStartGame"));
  Frames(30);
  const Vec3 expected = player().transform().position() + plate->gap;
  // The plate may trail the vehicle by a frame's movement, hence half a unit of tolerance instead
  // of equality.
  EXPECT_NEAR(plate->transform().position().z, expected.z, 0.5f) << "follows within a frame's move";
  EXPECT_NEAR(plate->transform().position().y, expected.y, 0.5f);
}

TEST_F(NameplateTest, AnOpponentsPlateShowsItsNameInNavy) {
  // The text is spliced in after the scene's own objects, so it has to begin with a comma.
  LoadScreens(R"(, {"name": "Player2", "components": [{"type": "UIManager", "isAI": true}]})");
  UntilLoaded();
  UIManager* ai = scene->Find("Player2")->GetComponent<UIManager>();
  // The test asks for the opponent's plate itself, then expects two in the container: this one and
  // the player's.
  ai->InitUI();
  ASSERT_TRUE(ai->bloodUI);
  EXPECT_EQ(ai->bloodUI->PlayerName->text, "Player2");
  EXPECT_EQ(ai->bloodUI->PlayerName->color, (Color{0.1f, 0.14f, 0.24f, 1}));
  EXPECT_EQ(LivePlates(), 2u);
  ai->DestroySelf();
  // Checked without running a frame: the reference must be cleared at once, and the count drops
  // because a plate waiting for removal is no longer counted.
  EXPECT_FALSE(ai->bloodUI);
  EXPECT_EQ(LivePlates(), 1u);
}

TEST_F(NameplateTest, ResetAndSwitchLeaveExactlyOnePlate) {
  LoadScreens();
  UntilLoaded();
  EXPECT_EQ(LivePlates(), 1u);
  gm().GameReset();
  Frames(2);
  EXPECT_EQ(LivePlates(), 1u);
  // The switch brings a new vehicle with a plate of its own, so the old vehicle's plate must go
  // with it or two would remain.
  gm().SwitchPlayer();
  Frames(2);
  EXPECT_EQ(LivePlates(), 1u);
  EXPECT_EQ(player().GetComponent<UIManager>()->bloodUI->gameObject()->parent(), &Container());
}

// Contrast ratio of two colours as the web's accessibility rules measure it.
float Contrast(const Color& a, const Color& b) {
  // Turns a colour into relative brightness: each channel is made linear first, then weighted,
  // with green counting most. The weights add up to 1, so white gives 1 and black 0. Alpha plays
  // no part.
  auto lum = [](const Color& c) {
    auto ch = [](float v) {
      return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * ch(c.r) + 0.7152f * ch(c.g) + 0.0722f * ch(c.b);
  };
  const float la = lum(a), lb = lum(b);
  // Putting the brighter colour on top makes the order of the arguments irrelevant. Black on white
  // gives 1.05 / 0.05 = 21, equal colours give 1, and the 0.05 keeps black from dividing by zero.
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

TEST_F(NameplateTest, PlatesStayOutOfTheMenuAndReadOnTheirPills) {
  LoadScreens(R"(, {"name": "Player2", "components": [{"type": "UIManager", "isAI": true}]})");
  UntilLoaded();
  UIManager* ai = scene->Find("Player2")->GetComponent<UIManager>();
  ai->InitUI();
  auto plateShown = [](UIManager& ui) {
    return ui.bloodUI && ui.bloodUI->gameObject()->activeInHierarchy();
  };
  UIManager& you = *player().GetComponent<UIManager>();
  Frames(1);
  EXPECT_FALSE(plateShown(you)) << "over the menu's level bar";
  EXPECT_FALSE(plateShown(*ai));
  gm().SwitchPlayer();  // another cutter chosen in the menu
  Frames(2);
  // Fetched again because the switch replaced the vehicle; the earlier reference belongs to the
  // old one and must not be used from here on.
  UIManager& switched = *player().GetComponent<UIManager>();
  EXPECT_FALSE(plateShown(switched));

  ASSERT_TRUE(Tap("ButtonStartGame"));
  Frames(1);
  EXPECT_TRUE(plateShown(switched));
  EXPECT_TRUE(plateShown(*ai));
  gm().GamePreOver(false);
  Frames(1);
  EXPECT_TRUE(plateShown(switched)) << "the race's plates stay to its end";

  for (UIManager* ui : {&switched, ai}) {
    BloodUI& plate = *ui->bloodUI;
    ASSERT_TRUE(plate.background) << "the template names its pill";
    // 4.5 is the usual minimum contrast for body text on the web.
    EXPECT_GE(Contrast(plate.PlayerName->color, plate.background->color), 4.5f)
        << plate.PlayerName->text;
  }
  gm().GameReset();
  Frames(2);
  EXPECT_FALSE(plateShown(*player().GetComponent<UIManager>()));
}

TEST_F(NameplateTest, TrailFollowsTheHeightAboveTheTrack) {
  // A flat piece of track far from the race, and a vehicle-like object above it.
  LoadScreens(R"(, {"name": "Flat", "layer": "Plane", "position": [500, -100, 0],
      "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
    {"name": "Probe", "position": [500, 0, 0], "components": [{"type": "UIManager",
      "SkiingTrail": "Probe/Ground", "SkyflyTrail": "Probe/Air"}],
     "children": [{"name": "Ground"}, {"name": "Air", "active": false}]})");
  UntilLoaded();
  GameObject* probe = scene->Find("Probe");
  GameObject* ground = probe->FindChild("Ground");
  GameObject* air = probe->FindChild("Air");
  // The box is centred at -100 and is 1 high, so its top lies half a unit higher. A step height of
  // 4.5 puts the probe at -95.
  const float top = -99.5f;
  struct Step {
    float height;
    bool ground;
  };
  // 25 is out of the ray's reach: the trails keep the last state.
  const Step steps[] = {{4.5f, true}, {5.5f, false}, {25, false}, {1, true}, {25, true}};
  for (const Step& s : steps) {
    probe->transform().SetPosition({500, top + s.height, 0});
    Frames(1);
    EXPECT_EQ(ground->activeSelf(), s.ground) << s.height;
    EXPECT_EQ(air->activeSelf(), !s.ground) << s.height;
  }
}

TEST_F(NameplateTest, TrailSwitchesOnTheFrameAFreshRayWouldSay) {
  // The trail ray is spared while the vehicle cannot have reached the switch
  // height; moving over a slope or climbing slowly, the trail must still
  // switch on the very frame a ray of its own would.
  LoadScreens(R"(, {"name": "Slope", "layer": "Plane", "position": [500, -100, 0],
      "rotation": [30, 0, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 200]}]},
    {"name": "Probe", "position": [500, -96, 0], "components": [{"type": "UIManager",
      "SkiingTrail": "Probe/Ground", "SkyflyTrail": "Probe/Air"}],
     "children": [{"name": "Ground"}, {"name": "Air", "active": false}]})");
  UntilLoaded();
  GameObject* probe = scene->Find("Probe");
  GameObject* ground = probe->FindChild("Ground");
  GameObject* air = probe->FindChild("Air");
  struct Path {
    const char* name;
    Vec3 start, step;
  };
  // The slope's top rises towards -z (about 0.58 per unit along z).
  const Path paths[] = {
      {"climbing in small steps", {500, -99, 0}, {0, 0.07f, 0}},
      {"level, with the ground falling away", {500, -97, -5}, {0, 0, 0.11f}},
      {"level, with the ground rising", {500, -97, 12}, {0, 0, -0.13f}},
      {"falling, then driving on", {500, -90, -3}, {0.05f, -0.09f, 0.04f}},
  };
  // The test's own ray has to match the trail's in layer, reach (20) and switch height (5); if one
  // of these changes, the expectation here must change too.
  const LayerMask mask = Physics::LayerMaskFor("Plane");
  for (const Path& path : paths) {
    // Starts from the state the previous path left behind, since a ray that hits nothing keeps the
    // trail as it was.
    bool expectNear = ground->activeSelf();
    int switches = 0;
    Vec3 p = path.start;
    for (int frame = 0; frame < 120; ++frame, p += path.step) {
      probe->transform().SetPosition(p);
      Frames(1);
      RaycastHit hit;
      if (Physics::Raycast(p, Vec3(0, -1, 0), 20, mask, &hit)) {
        // Counted before expectNear is overwritten, otherwise a change could never be seen.
        switches += (hit.distance < 5) != expectNear;
        expectNear = hit.distance < 5;
      }
      ASSERT_EQ(ground->activeSelf(), expectNear) << path.name << ", frame " << frame;
      ASSERT_EQ(air->activeSelf(), !expectNear) << path.name << ", frame " << frame;
    }
    // Guards against a path that never crosses 5 and so proves nothing. The climb starts about
    // 0.42 above the slope and gains 0.07 a frame, so it crosses around frame 66 of 120.
    EXPECT_GE(switches, 1) << path.name << " crosses the switch height";
  }
}

}  // namespace
}  // namespace swathe::test
