// RagdollBlender: a figure played by skeletal animation that can go limp. Its
// limbs are rigid bodies, each with a collider on its own object and joined to
// its neighbours by joints; while the figure is animated they ride along as
// kinematic triggers. Fall hands the figure to physics: the limbs turn dynamic
// and solid, the root body stops taking part (its collider off, its body
// kinematic), the animation hears "IsDie", and at the end of that frame the
// animation and this component switch off, so the figure crumples as one body.
//
// The figure's template decides when: the dying drivers send "Fall" from the
// end of their "Die" animation (an animation event).
#pragma once

#include <string>
#include <vector>

#include "platform/render/Animator.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class Collider;
class Rigidbody;

class RagdollBlender : public Component, public AnimationEventReceiver {
 public:
  Ref<Rigidbody> bodyRoot;  // the figure's own body: never a limb
  Ref<Animator> animator;   // on this object
  // The limbs, in the order the hierarchy lists them; collider i is body i's.
  std::vector<Ref<Rigidbody>> ragdollRigidbodys;
  std::vector<Ref<Collider>> ragdollColliders;
  bool isFall = false;

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void OnAnimationEvent(const std::string& message) override;

  // Collects the limbs (active ones only) and makes them passive.
  void InitRagdoll();
  void Fall();
  Routine CloseAnimator();
};

}  // namespace swathe
