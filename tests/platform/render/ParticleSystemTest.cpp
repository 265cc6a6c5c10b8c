// Particle systems driven by the real renderer: bursts, continuous emission,
// the pool, Play/Stop/Clear and isPlaying from game time.
#include <gtest/gtest.h>

#include "platform/render/ParticleSystem.hpp"
#include "support/GlFixture.hpp"

namespace swathe {
namespace {

class ParticleTest : public test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    AddCamera({0, 0, -5});
    GameObject* g = scene->CreateObject("Effect");
    g->SetActive(false);
    ps = g->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->rateOverTime = 0;
    ps->duration = 1;
    ps->startLifetime = {0.5f, 0.5f};
    ps->maxParticles = 64;
    ps->bursts = {{0, 12}};
    g->SetActive(true);
  }
  void Run(double seconds) {
    for (int i = 0, n = static_cast<int>(std::lround(seconds * 60)); i < n; ++i) Frame();
  }
  ParticleSystem* ps = nullptr;
};

TEST_F(ParticleTest, BurstEmitsItsCountAndTheyDieAfterTheirLifetime) {
  ps->Play();
  Frame();
  EXPECT_EQ(ps->particleCount(), 12);
  EXPECT_EQ(renderer->stats().particles, 12);
  Run(0.3);
  EXPECT_EQ(ps->particleCount(), 12);  // no second burst within the cycle
  Run(0.3);
  EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleTest, PoolBoundsTheCountAndIsReusedAcrossPlays) {
  ps->maxParticles = 5;
  for (int round = 0; round < 4; ++round) {
    ps->Stop(true);
    ps->Play();
    Frame();
    EXPECT_EQ(ps->particleCount(), 5);
    EXPECT_EQ(ps->poolSize(), 5u);
  }
}

TEST_F(ParticleTest, LoopingBurstsRepeatEveryCycle) {
  ps->loop = true;
  ps->duration = 0.25f;
  ps->startLifetime = {10, 10};
  ps->Play();
  Run(1.0);  // cycles starting at 0, 0.25, 0.5, 0.75
  EXPECT_EQ(ps->particleCount(), 48);
}

TEST_F(ParticleTest, ContinuousEmissionFollowsTheRate) {
  ps->bursts.clear();
  ps->rateOverTime = 30;
  ps->startLifetime = {10, 10};
  ps->maxParticles = 1000;
  ps->Play();
  Run(1.0);
  EXPECT_NEAR(ps->particleCount(), 30, 1);
  Run(1.0);  // duration over: no more emission
  EXPECT_NEAR(ps->particleCount(), 30, 1);
}

TEST_F(ParticleTest, StopEndsEmissionAndClearRemovesParticles) {
  ps->bursts.clear();
  ps->rateOverTime = 60;
  ps->loop = true;
  ps->startLifetime = {10, 10};
  ps->Play();
  Run(0.5);
  ps->Stop();
  const int n = ps->particleCount();
  EXPECT_GT(n, 20);
  EXPECT_FALSE(ps->isPlaying());
  Run(0.5);
  EXPECT_EQ(ps->particleCount(), n);  // they live on, none are added
  ps->Clear();
  EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleTest, StopThenPlayReplaysFromTheStart) {
  ps->Play();
  Frame();
  ps->Play();  // already playing: no restart, so no second burst
  Frame();
  EXPECT_EQ(ps->particleCount(), 12);
  ps->Stop();
  ps->Play();
  Frame();
  EXPECT_EQ(ps->particleCount(), 24);
}

TEST_F(ParticleTest, IsPlayingEndsAfterDurationAndLifetimeEvenWithoutARenderer) {
  // A scene with no renderer at all: isPlaying reads game time only.
  Scene headless;
  ParticleSystem* h = headless.CreateObject("Fx")->AddComponent<ParticleSystem>();
  h->duration = 1;
  h->startLifetime = {0.2f, 0.5f};
  h->Stop();
  h->Play();
  for (int i = 0; i < 80; ++i) headless.Frame(1.0 / 60);
  EXPECT_TRUE(h->isPlaying());
  for (int i = 0; i < 20; ++i) headless.Frame(1.0 / 60);
  EXPECT_FALSE(h->isPlaying());
  EXPECT_EQ(h->particleCount(), 0);  // nothing simulated without a renderer
}

TEST_F(ParticleTest, DeactivationClearsSoPooledEffectsComeBackClean) {
  ps->Play();
  Frame();
  ps->gameObject()->SetActive(false);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  ps->playOnAwake = true;
  ps->gameObject()->SetActive(true);
  EXPECT_TRUE(ps->isPlaying());
  Frame();
  EXPECT_EQ(ps->particleCount(), 12);
}

TEST_F(ParticleTest, ParticlesLeaveAlongTheObjectsForwardAndFall) {
  ps->startSpeed = {4, 4};
  ps->angle = 0;
  ps->radius = 0;
  ps->gravityModifier = 1;
  ps->startLifetime = {2, 2};
  // Turned -90 degrees about x, the emitter's +z points up.
  ps->transform().SetLocalEulerAngles({-90, 0, 0});
  ps->Play();
  Run(0.1);
  const ParticleSystem::Particle& p = ps->particles()[0];
  EXPECT_GT(p.position.y, 0.25f);
  EXPECT_NEAR(p.position.x, 0, 1e-3);
  EXPECT_NEAR(p.position.z, 0, 1e-3);
  EXPECT_LT(p.velocity.y, 4.0f - 0.5f);  // gravity has slowed them
}

}  // namespace
}  // namespace swathe
