#include "vehicles/CutterBody.hpp"

#include "platform/base/Random.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/physics/Rigidbody.hpp"

namespace swathe {

void CutterBody::Start() { isDamage = false; }

void CutterBody::SetCarCutOver() {
  if (GameObject* g = gears.Get()) {
    if (auto* box = g->GetComponent<BoxCollider>()) box->SetTrigger(false);
    if (auto* body = g->GetComponent<Rigidbody>()) {
      // Gears that ride along as a kinematic body must be dynamic to be thrown.
      body->SetKinematic(false);
      body->SetUseGravity(true);
      // Drawn from the race's own source, in this order: replays depend on it.
      const int a = Random::Range(-2, 2);
      const int k = Random::Range(50, 120);
      body->AddForce(Vec3(static_cast<float>(a), 1, -1.2f) * static_cast<float>(k));
    }
  }
  isDamage = true;
}

}  // namespace swathe
