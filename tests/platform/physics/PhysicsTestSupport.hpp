// A small physics fixture: a scene with a PhysicsWorld stepped through the real
// frame loop (one 0.02 s physics step per Frame(0.02)), builders for boxes and
// bodies, and a component that writes every contact hook it receives.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/physics/Collider.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"

namespace swathe::test {

inline constexpr float kStep = 0.02f;

// Writes "<object> <hook> <other object>:<other tag>" into a shared log.
class ContactLog : public Component {
 public:
  std::vector<std::string>* log = nullptr;
  // Optional actions run inside the hooks (after the line is written).
  std::function<void(Collider&)> onTriggerEnter;
  std::function<void(const Collision&)> onCollisionEnter;

  void OnTriggerEnter(Collider& o) override {
    Write("trigger-enter", o);
    if (onTriggerEnter) onTriggerEnter(o);
  }
  void OnTriggerStay(Collider& o) override { Write("trigger-stay", o); }
  void OnTriggerExit(Collider& o) override { Write("trigger-exit", o); }
  void OnCollisionEnter(const Collision& c) override {
    Write("collision-enter", *c.collider);
    last = c;
    if (onCollisionEnter) onCollisionEnter(c);
  }
  void OnCollisionStay(const Collision& c) override {
    Write("collision-stay", *c.collider);
    last = c;
  }
  void OnCollisionExit(const Collision& c) override { Write("collision-exit", *c.collider); }

  Collision last;

 private:
  void Write(const char* hook, Collider& o) {
    if (log)
      log->push_back(gameObject()->name() + " " + hook + " " + o.gameObject()->name() + ":" +
                     o.tag());
  }
};

// Moves its body by `velocity * dt` every physics step with MovePosition.
class Drive : public Component {
 public:
  Vec3 velocity{0, 0, 20};
  void FixedUpdate() override {
    GetComponent<Rigidbody>()->MovePosition(transform().position() + velocity * kStep);
  }
};

class PhysicsFixture : public ::testing::Test {
 protected:
  PhysicsFixture() {
    SceneSettings s;
    s.physicsStep = kStep;
    s.layers = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "", "Plane",
                "Car"};
    scene.ApplySettings(s);
    world = scene.AddSystem<PhysicsWorld>(scene);
  }

  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) scene.Frame(kStep);
  }

  // A box collider on a new object.
  GameObject* Box(const std::string& name, const Vec3& pos, const Vec3& size,
                  GameObject* parent = nullptr, bool trigger = false,
                  const std::string& tag = "Untagged") {
    GameObject* g = scene.CreateObject(name, parent);
    g->SetTag(tag);
    if (parent) {
      g->transform().SetLocalPosition(pos);
    } else {
      g->transform().SetPosition(pos);
    }
    auto* box = g->AddComponent<BoxCollider>();
    box->SetSize(size);
    box->SetTrigger(trigger);
    return g;
  }

  // A box with a Rigidbody.
  Rigidbody* Body(const std::string& name, const Vec3& pos, const Vec3& size, float mass = 1,
                  bool gravity = true) {
    GameObject* g = Box(name, pos, size);
    auto* rb = g->AddComponent<Rigidbody>();
    rb->SetMass(mass);
    rb->SetUseGravity(gravity);
    return rb;
  }

  ContactLog* Listen(GameObject* g) {
    auto* l = g->AddComponent<ContactLog>();
    l->log = &log;
    return l;
  }

  // Log lines containing `part`.
  std::vector<std::string> Lines(const std::string& part) const {
    std::vector<std::string> out;
    for (const auto& l : log)
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }

  Scene scene;
  PhysicsWorld* world = nullptr;
  std::vector<std::string> log;
};

}  // namespace swathe::test
