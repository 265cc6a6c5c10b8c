#include "vehicles/ChangeCenter.hpp"

#include "platform/physics/Rigidbody.hpp"

namespace swathe {

namespace {
constexpr float kSame = 1e-4f;
}  // namespace

void ChangeCenter::Awake() { body_ = GetComponent<Rigidbody>(); }

void ChangeCenter::Update() {
  Rigidbody* body = body_.Get();
  GameObject* marker = tf.Get();
  if (!body || !marker) return;
  // A centre already on the marker (to a tenth of a millimetre) stays as it
  // is: a marker authored on the body's own centre changes nothing, not even
  // the last bits of the body's pose. A moved marker rebuilds the body before
  // the next physics step.
  const Vec3 want = marker->transform().localPosition();
  const Vec3 d = body->centerOfMass() - want;
  if (glm::dot(d, d) > kSame * kSame) body->SetCenterOfMass(want);
}

}  // namespace swathe
