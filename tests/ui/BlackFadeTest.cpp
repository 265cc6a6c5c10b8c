// The loading fader from its real template: made once at launch, its fade
// timing, and the art chosen from the preferred language.
#include <gtest/gtest.h>

#include "support/ScreensFixture.hpp"

namespace swathe::test {
namespace {

using FaderTest = ScreensFixture;

// Frames from the start of a fade-out until the picture is hidden.
int FramesToHide(Scene& scene, BlackFade& fade, double frameSeconds) {
  GameObject* picture = fade.spiteBg->gameObject();
  // Showing comes first: an earlier fade has left the picture hidden, and the loop would then
  // return 1 at once.
  fade.ShowLoading();
  fade.Fade();
  // The frame that hides the picture is counted too. The limit of 600 turns a fade that never ends
  // into a failed comparison instead of a hang.
  for (int n = 1; n <= 600; ++n) {
    scene.Frame(frameSeconds);
    if (!picture->activeSelf()) return n;
  }
  return -1;
}

TEST_F(FaderTest, LaunchCoversTheScreenThenTheFirstResetFadesItOut) {
  LoadScreens();
  BlackFade* f = fader();
  ASSERT_TRUE(f) << "the game manager makes the fader at launch";
  GameObject* picture = f->spiteBg->gameObject();
  EXPECT_TRUE(picture->activeSelf());
  EXPECT_FALSE(f->fade);
  UntilLoaded();
  // Loading may run on for some frames after the reset, so the fade can be under way or already
  // over here.
  EXPECT_TRUE(f->fade || !picture->activeSelf()) << "the reset began the fade-out";
  Frames(40);
  EXPECT_FALSE(picture->activeSelf());
  EXPECT_EQ(f->spiteBg->color, (Color{1, 1, 1, 1})) << "ready for the next showing";
  EXPECT_TRUE(scene->Find("BlackFade")) << "the root stays findable while the art is hidden";

  // A restart shows the art at once; the next reset fades it again.
  f->ShowLoading();
  EXPECT_TRUE(picture->activeSelf());
  // No frame runs between the reset and the check, so GameReset itself has to start the fade.
  gm().GameReset();
  EXPECT_TRUE(f->fade);
}

TEST_F(FaderTest, FadeOutTakes27FramesAt60AndThirteenAt30) {
  LoadScreens();
  UntilLoaded();
  // Lets the launch fade finish first, so the count below covers one whole fade.
  Frames(40);
  BlackFade& f = *fader();
  EXPECT_EQ(FramesToHide(*scene, f, 1.0 / 60), 27);
  EXPECT_EQ(f.spiteBg->color, (Color{1, 1, 1, 1}));
  EXPECT_EQ(f.Alpha, 1);
  EXPECT_FALSE(f.fade);
  // 27 frames at 60 are 0.45 s and 13 at 30 about 0.43 s: the fade follows elapsed time, not the
  // number of frames.
  EXPECT_EQ(FramesToHide(*scene, f, 1.0 / 30), 13);
}

TEST_F(FaderTest, ShowingDuringAFadeStopsItWhereItIs) {
  LoadScreens();
  UntilLoaded();
  Frames(40);
  BlackFade& f = *fader();
  f.ShowLoading();
  f.Fade();
  Frames(5);
  const float partial = f.spiteBg->color.a;
  EXPECT_LT(partial, 1);
  f.ShowLoading();
  Frames(10);
  // Exact equality: showing again neither lets the fade run on nor puts the alpha back to 1, so
  // the art stays partly transparent.
  EXPECT_EQ(f.spiteBg->color.a, partial);
  EXPECT_TRUE(f.spiteBg->gameObject()->activeSelf());
}

TEST_F(FaderTest, ChineseArtForGenericAndMainlandChineseOnly) {
  struct Case {
    const char* language;
    bool chinese;
  };
  // Letter case, the separator and an encoding suffix make no difference; with a region given,
  // only CN gets the Chinese art.
  const Case cases[] = {{"zh", true},     {"zh-CN", true},  {"zh_CN.UTF-8", true}, {"ZH-cn", true},
                        {"zh-TW", false}, {"zh-HK", false}, {"zh-SG", false},      {"en-US", false},
                        {"ja", false},    {"de_DE", false}};
  LoadScreens();
  UntilLoaded();
  BlackFade& f = *fader();
  for (const Case& c : cases) {
    // The language is set before each showing, and one fader serves all the cases, so the art has
    // to be chosen anew after the fader was made.
    Localization::SetOverride(c.language);
    f.ShowLoading();
    EXPECT_EQ(f.spiteBg->sprite.name(), c.chinese ? "loading_cn" : "loading_en") << c.language;
  }
}

TEST_F(FaderTest, AFaderAlreadyInTheSceneIsNotMadeTwice) {
  // The second argument puts a fader into the scene itself, so launch finds one there already.
  LoadScreens("", R"({"template": "BlackFade"},)");
  UntilLoaded();
  int faders = 0;
  for (GameObject* root : scene->Roots()) faders += root->GetComponent<BlackFade>() != nullptr;
  EXPECT_EQ(faders, 1);
}

}  // namespace
}  // namespace swathe::test
