#include "vehicles/RagdollBlender.hpp"

#include "platform/physics/Collider.hpp"
#include "platform/physics/Rigidbody.hpp"

namespace swathe {

void RagdollBlender::Fields(FieldVisitor& v) { v("bodyRoot", bodyRoot); }

void RagdollBlender::Awake() {
  animator = GetComponent<Animator>();
  ragdollRigidbodys.clear();
  ragdollColliders.clear();
  isFall = false;
}

void RagdollBlender::Start() { InitRagdoll(); }

void RagdollBlender::InitRagdoll() {
  Rigidbody* root = bodyRoot.Get();
  for (Rigidbody* body : gameObject()->GetComponentsInChildren<Rigidbody>()) {
    if (body == root) continue;
    ragdollRigidbodys.emplace_back(body);
    body->SetKinematic(true);
    Collider* collider = body->gameObject()->GetComponent<Collider>();
    if (collider) collider->SetTrigger(true);
    ragdollColliders.emplace_back(collider);
  }
}

void RagdollBlender::OnAnimationEvent(const std::string& message) {
  if (message == "Fall" && !isFall) Fall();
}

void RagdollBlender::Fall() {
  if (Animator* a = animator.Get()) a->SetBool("IsDie", true);
  isFall = true;
  // The limbs carry on where the figure was going: a thrown figure goes limp
  // in flight, it does not stop in the air.
  Rigidbody* root = bodyRoot.Get();
  const Vec3 carried = root && !root->isKinematic() ? root->velocity() : Vec3(0);
  for (size_t i = 0; i < ragdollRigidbodys.size(); ++i) {
    if (Rigidbody* body = ragdollRigidbodys[i].Get()) {
      body->SetKinematic(false);
      body->SetVelocity(carried);
    }
    if (Collider* collider = ragdollColliders[i].Get()) collider->SetTrigger(false);
  }
  if (root) {
    // Off, not solid: only the limbs collide once the figure has fallen.
    if (Collider* collider = root->gameObject()->GetComponent<Collider>())
      collider->SetEnabled(false);
    root->SetKinematic(true);
  }
  StartRoutine(CloseAnimator());
}

Routine RagdollBlender::CloseAnimator() {
  co_await EndOfFrame();
  if (Animator* a = animator.Get()) a->SetEnabled(false);
  SetEnabled(false);
}

}  // namespace swathe
