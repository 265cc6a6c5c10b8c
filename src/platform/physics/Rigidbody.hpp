// Rigidbody: makes its object (and the colliders on it and below it) a Bullet
// body moved by the physics step. Units: kilograms, metres, seconds; vectors in
// world axes unless a name says otherwise.
//
// Forces and moves asked for between two steps act in the next step: from
// FixedUpdate that is the step right after it, from a contact hook the step
// after the hooks. Reads (velocity, angularVelocity) give the state after the
// last step plus whatever was set directly since.
//
// Continuous forces (the lift surfaces): call AddForce(force) in every step the
// force should act, from FixedUpdate or from OnCollisionStay/OnTriggerStay;
// each call acts for exactly one step (dv = force * step / mass).
#pragma once

#include <cstdint>

#include "platform/base/Math.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/scene/Component.hpp"

namespace swathe {

enum class ForceMode {
  Force,           // acts over one step: dv = F * dt / m
  Acceleration,    // dv = a * dt, mass ignored
  Impulse,         // dv = J / m
  VelocityChange,  // dv given directly, mass ignored
};

class Rigidbody : public Component {
 public:
  Rigidbody() = default;
  Rigidbody(const Rigidbody& other) = default;
  ~Rigidbody() override;

  void Fields(FieldVisitor& v) override {
    v("mass", mass_, FieldRange{0, 100000});
    v("drag", drag_, FieldRange{0, 1000});
    v("angularDrag", angularDrag_, FieldRange{0, 1000});
    v("useGravity", useGravity_);
    v("isKinematic", isKinematic_);
    v("freezePositionX", freeze_[0]);
    v("freezePositionY", freeze_[1]);
    v("freezePositionZ", freeze_[2]);
    v("freezeRotationX", freeze_[3]);
    v("freezeRotationY", freeze_[4]);
    v("freezeRotationZ", freeze_[5]);
  }

  // Settings. Each setter takes effect at the next step (and at once for queries).
  float mass() const { return mass_; }
  void SetMass(float mass);
  // Linear and angular drag: per step the velocity is multiplied by max(0, 1 - drag * dt).
  float drag() const { return drag_; }
  void SetDrag(float drag);
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float drag);
  bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool on);
  // A kinematic body follows its transform (and MovePosition) and pushes dynamic
  // bodies without being pushed back.
  bool isKinematic() const { return isKinematic_; }
  void SetKinematic(bool on);
  // Axis locks in world axes: 0..2 position x/y/z, 3..5 rotation about x/y/z.
  bool freezePosition(int axis) const { return freeze_[axis]; }
  bool freezeRotation(int axis) const { return freeze_[3 + axis]; }
  void SetFreezePosition(int axis, bool frozen);
  void SetFreezeRotation(int axis, bool frozen);

  // Centre of mass in the body's own frame (the object's local axes, before
  // scale). Until set it is the volume-weighted centre of the solid colliders.
  Vec3 centerOfMass() const;
  void SetCenterOfMass(const Vec3& local);
  void ResetCenterOfMass();
  Vec3 worldCenterOfMass() const;

  // State.
  Vec3 velocity() const;
  void SetVelocity(const Vec3& v);
  // Radians per second about world axes.
  Vec3 angularVelocity() const;
  void SetAngularVelocity(const Vec3& w);

  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  // A force applied at a world point (adds the torque about the centre of mass).
  void AddForceAtPosition(const Vec3& force, const Vec3& point, ForceMode mode = ForceMode::Force);

  // Takes the body to `target` (world position of the object) within the next
  // step. A dynamic body is driven there by velocity for that one step, so solid
  // colliders on the way block it (a wall stops it; it does not bounce back off
  // the drive) and every collider it passes reports contacts; its own velocity
  // (gravity, pushes) carries on unchanged, and friction still holds it on a
  // slope. Contacts that take less than a tenth of the drive (ground friction)
  // are made good, so on open ground the body lands exactly on the target.
  // A kinematic body is placed there. Several calls before a step: the last wins.
  void MovePosition(const Vec3& target);
  // Turns the body to `target` (world rotation) at the start of the next step.
  void MoveRotation(const Quat& target);

  // True while the body takes part in a physics world.
  bool inWorld() const { return link_.state != nullptr; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  void SettingsChanged();

  physics_detail::Link<physics_detail::BodyState> link_;
  float mass_ = 1;
  float drag_ = 0;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  bool freeze_[6] = {false, false, false, false, false, false};
  // Values kept while the body is outside a world.
  bool comSet_ = false;
  Vec3 com_{0, 0, 0};
  Vec3 velocity_{0, 0, 0};
  Vec3 angularVelocity_{0, 0, 0};
};

}  // namespace swathe
