// What a crash's ragdoll costs: the physics step with a fallen figure's
// jointed limbs tumbling on the ground, and the crash frame of a race under
// way (the dying figure made from its template, its limbs built and joined).
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/physics/Collider.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/render/Animator.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "support/Goals.hpp"
#include "support/RaceUnderWay.hpp"
#include "vehicles/RagdollBlender.hpp"

namespace swathe {
namespace {

using Clock = std::chrono::steady_clock;
using bench::RaceUnderWay;

// The player's dying figure where the crash puts it, thrown as the crash throws it.
GameObject* ThrowFigure(Scene& scene, const PlayerController& player) {
  GameObject* model = player.playerModel.Get();
  if (!model || !player.PlayerPrefab) std::abort();
  GameObject* dying = Instantiate(scene, player.PlayerPrefab);
  dying->SetParent(model->parent(), true);
  dying->transform().SetPositionAndRotation(model->transform().position(),
                                            model->transform().rotation());
  if (auto* anim = dying->GetComponentInChildren<Animator>()) anim->Play("Die");
  if (auto* body = dying->GetComponent<Rigidbody>()) body->AddForce({0, 30000, 60000});
  return dying;
}

// One physics step of a figure's limbs, fallen and tumbling: a world of the
// game's scene settings holding the ground and one ragdoll, stepped on its own.
void BM_RagdollStep(benchmark::State& state) {
  RaceUnderWay race(40);
  const TemplateDef* figure = TemplateLibrary::Main().Find("DriverDie");
  if (!figure) std::abort();
  Scene scene;
  scene.ApplySettings(race.game->scene().settings());
  PhysicsWorld* world = scene.AddSystem<PhysicsWorld>(scene);
  GameObject* ground = scene.CreateObject("Ground");
  ground->transform().SetPosition({0, -0.5f, 0});
  ground->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
  GameObject* dying = scene.Instantiate(*figure, Vec3(0, 1, 0), Quat(1, 0, 0, 0));
  if (auto* anim = dying->GetComponent<Animator>()) anim->Play("Die");
  if (auto* body = dying->GetComponent<Rigidbody>()) body->AddForce({0, 30000, 60000});
  auto* blender = dying->GetComponent<RagdollBlender>();
  for (int i = 0; i < 60 && blender && !blender->isFall; ++i) scene.Frame(1.0 / 60);
  if (!blender || !blender->isFall) std::abort();
  const float dt = scene.settings().physicsStep;
  int steps = 0;
  for (auto _ : state) {
    // A fresh tumble every 200 steps, so the limbs are never all asleep on the ground.
    if (++steps % 200 == 0) {
      for (Rigidbody* rb : dying->GetComponentsInChildren<Rigidbody>())
        if (!rb->isKinematic()) rb->SetVelocity({0, 6, 8});
    }
    const auto t0 = Clock::now();
    world->FixedStep(dt);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  state.counters["limbs"] = static_cast<double>(blender->ragdollRigidbodys.size());
  state.counters["joints"] = static_cast<double>(world->holdingJointCount());
}
BENCHMARK(BM_RagdollStep)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);

// The crash frame: the dying figure made, thrown and its limbs built, and the
// race frame it happens in, in a race under way.
void BM_CrashFrame(benchmark::State& state) {
  RaceUnderWay race(40);
  Scene& scene = race.game->scene();
  PlayerController* player = GameManager::Instance->mPlayer.Get();
  if (!player) std::abort();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    GameObject* dying = ThrowFigure(scene, *player);
    race.game->Frame(1.0 / 60);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    scene.Destroy(dying);
    race.game->Frame(1.0 / 60);
  }
}
BENCHMARK(BM_CrashFrame)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

SWATHE_GOAL("a fallen ragdoll's limbs, per physics step", "BM_RagdollStep", "ms", 0.05);
SWATHE_GOAL("crash frame: dying figure made, limbs built", "BM_CrashFrame", "ms", 1.0);

}  // namespace
}  // namespace swathe
