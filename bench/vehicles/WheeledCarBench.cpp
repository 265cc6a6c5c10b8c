// The wheeled car's physics step: one 400 kg body on four wheel colliders
// (ray, suspension, grip) driven through EngineController::Move every step,
// steering side to side down a long slope. One iteration is one frame of
// 1/60 s holding exactly one physics step.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/physics/Collider.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/scene/Scene.hpp"
#include "support/Goals.hpp"
#include "vehicles/EngineController.hpp"

namespace swathe {
namespace {

constexpr float kStep = 1.0f / 60;

// Full throttle, a slow weave, and back to the top when the slope runs out.
class BenchDriver : public Component {
 public:
  int step = 0;
  void FixedUpdate() override {
    auto* engine = GetComponent<EngineController>();
    const Vec3 p = transform().position();
    if (p.z > 900 || std::fabs(p.x) > 150 || p.y < -1) {
      transform().SetPositionAndRotation({0, 1.2f, 0}, Quat(1, 0, 0, 0));
      engine->body()->SetVelocity(Vec3(0));
    }
    engine->Move(std::sin(step++ * 0.02f), 1, 0, 0);
  }
};

struct CarWorld {
  Scene scene;
  PhysicsWorld* physics = nullptr;
  EngineController* engine = nullptr;

  CarWorld() {
    SceneSettings s;
    s.physicsStep = kStep;
    s.gravity = {0, -20, 0};
    scene.ApplySettings(s);
    physics = scene.AddSystem<PhysicsWorld>(scene);
    GameObject* ground = scene.CreateObject("Ground");
    ground->transform().SetPosition({0, -0.5f, 500});
    ground->AddComponent<BoxCollider>()->SetSize({400, 1, 1200});

    GameObject* car = scene.CreateObject("Car");
    car->transform().SetPosition({0, 1.2f, 0});
    auto* box = car->AddComponent<BoxCollider>();
    box->SetCenter({0, 0.15f, 0.1f});
    box->SetSize({1.7f, 0.5f, 3.5f});
    auto* rb = car->AddComponent<Rigidbody>();
    rb->SetMass(400);
    rb->SetAngularDrag(0.8f);
    engine = car->AddComponent<EngineController>();
    const Vec3 mounts[4] = {{-0.85f, -0.1f, 1.15f},
                            {0.85f, -0.1f, 1.15f},
                            {-0.85f, -0.1f, -1.15f},
                            {0.85f, -0.1f, -1.15f}};
    for (int i = 0; i < 4; ++i) {
      GameObject* g = scene.CreateObject("Wheel", car);
      g->transform().SetLocalPosition(mounts[i]);
      auto* w = g->AddComponent<WheelCollider>();
      w->radius = 0.4f;
      w->spring = 20000;
      w->damper = 2000;
      w->forwardFriction = 1.2f;
      w->sidewaysFriction = 1.3f;
      engine->m_WheelColliders[i] = w;
      engine->m_WheelMeshes[i] = scene.CreateObject("Tyre", car);
    }
    engine->m_CentreOfMassOffset = {0, -0.3f, 0.1f};
    engine->m_MaximumSteerAngle = 14;
    engine->m_SteerHelper = 0.6f;
    engine->m_TractionControl = 0.3f;
    engine->m_FullTorqueOverAllWheels = 1500;
    engine->m_ReverseTorque = 400;
    engine->m_SpeedType = SpeedType::KPH;
    engine->m_Topspeed = 72;
    engine->m_SlipLimit = 0.6f;
    engine->m_BrakeTorque = 1200;
    car->AddComponent<BenchDriver>();
    for (int i = 0; i < 120; ++i) scene.Frame(kStep);  // set-up, settle, get going
  }
};

void BM_WheeledCarStep(benchmark::State& state) {
  CarWorld w;
  const uint64_t steps0 = w.physics->stepCount();
  for (auto _ : state) w.scene.Frame(kStep);
  state.counters["steps_per_frame"] = static_cast<double>(w.physics->stepCount() - steps0) /
                                      static_cast<double>(state.iterations());
  // Proof that the car is on its wheels and driving, not falling or standing.
  state.counters["speed_mph"] = w.engine->CurrentSpeed();
  int grounded = 0;
  for (const Ref<WheelCollider>& wheel : w.engine->m_WheelColliders)
    grounded += wheel->isGrounded();
  state.counters["wheels_on_ground"] = grounded;
}
BENCHMARK(BM_WheeledCarStep)->Unit(benchmark::kMillisecond);

SWATHE_GOAL("physics step with the wheeled car (four wheels, suspension, full Move)",
            "BM_WheeledCarStep", "ms", 0.05);

}  // namespace
}  // namespace swathe
