// Tweens driven by the real frame loop: timing under a time scale, delays,
// styles, rewinding, and the enabled flag.
#include <gtest/gtest.h>

#include "platform/scene/Scene.hpp"
#include "platform/scene/Time.hpp"
#include "platform/ui/Tween.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {
namespace {

// Gives each test a scene with one object to put tweens on. Tests either step whole frames through
// Frames, which brings in the time scale and the enabled flag, or call Advance on the tween for an
// exact step.
class TweenFrame : public ::testing::Test {
 protected:
  void SetUp() override { obj = scene.CreateObject("Widget"); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) scene.Frame(1.0 / 60);
  }
  // The move runs from x = 0 to 100, so X() reads directly as the percentage covered.
  TweenPosition* MakeMove(float duration) {
    auto* t = obj->AddComponent<TweenPosition>();
    t->from = {0, 0, 0};
    t->to = {100, 0, 0};
    t->duration = duration;
    return t;
  }
  float X() const { return obj->transform().localPosition().x; }

  Scene scene;
  GameObject* obj = nullptr;
};

TEST_F(TweenFrame, TimeScaleSlowsTweensUnlessTheyIgnoreIt) {
  TweenPosition* scaled = MakeMove(1);
  GameObject* other = scene.CreateObject("Other");
  auto* real = other->AddComponent<TweenScale>();
  real->from = {0, 0, 0};
  real->to = {1, 1, 1};
  real->duration = 1;
  real->ignoreTimeScale = true;
  Time::SetTimeScale(0.5f);
  // Thirty frames are 0.5 s of real time but 0.25 s of scaled time, hence 25 for the move and 0.5
  // for the tween that ignores the scale.
  Frames(30);  // half a second of real time
  // The time scale is static state, so it is put back before a later frame or another test can run
  // under it.
  Time::SetTimeScale(1);
  EXPECT_NEAR(X(), 25.0f, 0.5f) << "a quarter of the way at half speed";
  EXPECT_NEAR(other->transform().localScale().x, 0.5f, 0.01f) << "real time: half way";
  EXPECT_TRUE(scaled->enabled());
  // Fifty more frames at full speed add 0.83 s to the 0.25 s already played, which takes the
  // one-second move past its end.
  Frames(50);
  EXPECT_FLOAT_EQ(X(), 100.0f);
  EXPECT_FALSE(scaled->enabled()) << "a finished Once tween disables itself";
  EXPECT_TRUE(scaled->finished());
}

TEST_F(TweenFrame, DelayHoldsTheValueAndApplyingStartsAfterIt) {
  TweenPosition* t = MakeMove(0.5f);
  t->delay = 0.25f;
  // The value lies outside the 0 to 100 range of the move, so a write during the delay could not
  // go unnoticed.
  obj->transform().SetLocalPosition({-7, 0, 0});
  Frames(12);  // 0.2 s
  EXPECT_FLOAT_EQ(X(), -7.0f) << "untouched during the delay";
  // 27 frames make 0.45 s; less the 0.25 s delay that is 0.2 s of a 0.5 s move, or 40 of 100.
  Frames(15);  // 0.45 s: 0.2 s into the motion
  EXPECT_NEAR(X(), 40.0f, 0.5f);
}

TEST_F(TweenFrame, OnlyEnabledTweensAdvanceAndRewindAppliesTheStartAtOnce) {
  TweenPosition* t = MakeMove(1);
  t->SetEnabled(false);
  obj->transform().SetLocalPosition({55, 0, 0});
  Frames(30);
  EXPECT_FLOAT_EQ(X(), 55.0f) << "a disabled tween leaves the value alone";

  t->from = {10, 0, 0};
  t->ResetToBeginning();
  EXPECT_FLOAT_EQ(X(), 10.0f) << "rewinding applies the start value at once";
  EXPECT_FALSE(t->enabled()) << "rewinding does not enable";
  Frames(30);
  EXPECT_FLOAT_EQ(X(), 10.0f);

  t->SetEnabled(true);
  // Half of the way from 10 to 100 is 55. The check for 10 just above shows this is not the 55 set
  // by hand earlier.
  Frames(30);
  EXPECT_NEAR(X(), 55.0f, 1.0f);
  Frames(40);
  EXPECT_FALSE(t->enabled());

  // The panel's replay: enable and rewind; plays the whole way again.
  int finished = 0;
  t->onFinished = [&finished] { ++finished; };
  t->SetEnabled(true);
  // The tween has disabled itself by now and rewinding does not enable it, so a replay takes both
  // calls.
  t->ResetToBeginning();
  EXPECT_FLOAT_EQ(X(), 10.0f);
  Frames(30);
  EXPECT_NEAR(X(), 55.0f, 1.0f);
  // This makes 70 frames for a 60-frame move; the extra ones would raise the count if the callback
  // ran again after the end.
  Frames(40);
  EXPECT_FLOAT_EQ(X(), 100.0f);
  EXPECT_EQ(finished, 1) << "finished once, not every frame after";
}

TEST_F(TweenFrame, LoopAndPingPongStyles) {
  TweenPosition* t = MakeMove(1);
  t->style = TweenStyle::Loop;
  // Advance is called without a frame, so the step is exact: 1.25 s wraps to 0.25 s, and one more
  // second lands on the same point.
  t->Advance(1.25f);
  EXPECT_NEAR(X(), 25.0f, 1e-3);
  t->Advance(1.0f);
  EXPECT_NEAR(X(), 25.0f, 1e-3);
  EXPECT_TRUE(t->enabled());

  t->style = TweenStyle::PingPong;
  t->ResetToBeginning();
  // A quarter of a second into the return trip leaves 100 - 25 = 75; at 2.25 s the second outward
  // trip has reached 25.
  t->Advance(1.25f);
  EXPECT_NEAR(X(), 75.0f, 1e-3) << "on the way back";
  t->Advance(1.0f);
  EXPECT_NEAR(X(), 25.0f, 1e-3) << "on the way out again";
}

TEST_F(TweenFrame, ZeroDurationJumpsToTheEnd) {
  TweenPosition* t = MakeMove(0);
  Frames(1);
  EXPECT_FLOAT_EQ(X(), 100.0f);
  EXPECT_FALSE(t->enabled());
}

TEST(TweenCurves, CurvesStartAndEndWhereTheyShould) {
  // Each key is a time and a value: up to 1 at half time, then back to 0. It ends at 0, so Keyed
  // is left out of the loop below, which expects every curve to end at 1.
  const std::vector<Vec2> keys = {{0, 0}, {0.5f, 1}, {1, 0}};
  for (TweenCurve c : {TweenCurve::Linear, TweenCurve::EaseIn, TweenCurve::EaseOut,
                       TweenCurve::EaseInOut, TweenCurve::EaseOutBack}) {
    EXPECT_NEAR(EvaluateCurve(c, {}, 0), 0.0f, 1e-6);
    EXPECT_NEAR(EvaluateCurve(c, {}, 1), 1.0f, 1e-6);
  }
  EXPECT_LT(EvaluateCurve(TweenCurve::EaseIn, {}, 0.5f), 0.5f);
  EXPECT_GT(EvaluateCurve(TweenCurve::EaseOut, {}, 0.5f), 0.5f);
  EXPECT_GT(EvaluateCurve(TweenCurve::EaseOutBack, {}, 0.8f), 1.0f) << "overshoots before settling";
  EXPECT_NEAR(EvaluateCurve(TweenCurve::Keyed, keys, 0.25f), 0.5f, 1e-6);
  EXPECT_NEAR(EvaluateCurve(TweenCurve::Keyed, keys, 0.5f), 1.0f, 1e-6);
  EXPECT_NEAR(EvaluateCurve(TweenCurve::Keyed, keys, 1.0f), 0.0f, 1e-6);
}

TEST_F(TweenFrame, ColorAndAlphaTweensTintWidgets) {
  UiImage* img = obj->AddComponent<UiImage>();
  GameObject* child = scene.CreateObject("Text", obj);
  Label* label = child->AddComponent<Label>();
  auto* a = obj->AddComponent<TweenAlpha>();
  a->from = 1;
  a->to = 0;
  a->duration = 1;
  a->includeChildren = true;
  a->Advance(0.25f);
  EXPECT_FLOAT_EQ(img->color.a, 0.75f);
  EXPECT_FLOAT_EQ(label->color.a, 0.75f);

  auto* c = obj->AddComponent<TweenColor>();
  // Both ends have alpha 1, so a colour tween that reached the child would lift the label's alpha
  // from 0.75 to 1.
  c->from = Color{1, 0, 0, 1};
  c->to = Color{0, 0, 1, 1};
  c->duration = 2;
  c->Advance(1);
  EXPECT_FLOAT_EQ(img->color.r, 0.5f);
  EXPECT_FLOAT_EQ(img->color.b, 0.5f);
  EXPECT_FLOAT_EQ(label->color.a, 0.75f) << "colour tweens touch their own object only";
}

}  // namespace
}  // namespace swathe
