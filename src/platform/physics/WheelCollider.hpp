// WheelCollider: a wheel with a spring-damper suspension and tyre grip on the
// nearest Rigidbody at or above its object. Each physics step, before the
// Bullet step, the wheel casts a ray from its mount point (its object's
// position plus `center`) down its object's -y, as far as the suspension
// travel plus the radius. Touching solid ground it pushes the body up with the
// spring and damper and grips the ground: forward with the motor and brake
// torques, sideways against sliding. Triggers and the body's own colliders are
// never ground. The wheel is not a collider: it adds no shape and no mass, and
// the body's centre of mass stays where its colliders (or SetCenterOfMass) put it.
//
// Units: metres, kilograms, seconds, newtons, newton metres; steerAngle in
// degrees about the mount's up axis (positive turns the wheel's +z toward +x).
// Torques set between two steps act in the next one; ground hits and poses
// read the state after the last step. Wheels are handled in the order they
// joined the world, so runs repeat exactly.
//
// Slips are unitless: forwardSlip is the longitudinal force the torques ask
// for over the grip the load gives (0 rolling freely, +1 at the edge of grip
// under drive, above 1 spinning; negative when braking), sidewaysSlip the same
// for the force that would stop the wheel sliding sideways in one step.
#pragma once

#include "platform/base/Math.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/scene/Component.hpp"

namespace swathe {

class PhysicsWorld;
class Rigidbody;
namespace physics_detail {
struct WheelStepper;
}

struct WheelHit {
  Vec3 point{0, 0, 0};        // world contact point
  Vec3 normal{0, 0, 0};       // ground normal; zero while the wheel is in the air
  Vec3 forwardDir{0, 0, 0};   // rolling direction on the ground
  Vec3 sidewaysDir{0, 0, 0};  // to the wheel's right on the ground
  float force = 0;            // suspension force, newtons
  float forwardSlip = 0;
  float sidewaysSlip = 0;
  Collider* collider = nullptr;  // the ground; valid for the current call only
};

class WheelCollider : public Component {
 public:
  WheelCollider() = default;
  WheelCollider(const WheelCollider& other) = default;
  ~WheelCollider() override;

  void Fields(FieldVisitor& v) override {
    v("center", center);
    v("radius", radius);
    v("mass", mass);
    v("suspensionDistance", suspensionDistance);
    v("spring", spring);
    v("damper", damper);
    v("forwardFriction", forwardFriction);
    v("sidewaysFriction", sidewaysFriction);
  }
  std::string CheckData() const override;

  // Settings.
  Vec3 center{0, 0, 0};  // mount point in the object's frame
  float radius = 0.5f;
  float mass = 20;                  // for the free spin in the air
  float suspensionDistance = 0.3f;  // travel of the suspension
  float spring = 35000;             // newtons per metre of compression
  float damper = 4500;              // newtons per metre per second
  float forwardFriction = 1;        // grip along the wheel, times the load
  float sidewaysFriction = 1;       // grip across the wheel, times the load

  // Driving, read at every step.
  float motorTorque = 0;  // positive drives forward
  float brakeTorque = 0;  // never negative; brakes toward standing still
  float steerAngle = 0;   // degrees

  // The wheel's centre and turn (steer and spin) in world space.
  void GetWorldPose(Vec3& position, Quat& rotation) const;
  // The ground contact of the last step: true and filled when grounded, else
  // false with a zero normal.
  bool GetGroundHit(WheelHit& hit) const;
  bool isGrounded() const { return grounded_; }
  // Compression of the suspension after the last step, 0 (fully out) to
  // suspensionDistance (bottomed out).
  float compression() const { return compression_; }
  // Spin in revolutions per minute.
  float rpm() const;
  Rigidbody* attachedRigidbody() const;
  bool inWorld() const { return link_.state != nullptr; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  friend struct physics_detail::WheelStepper;
  physics_detail::Link<PhysicsWorld> link_;
  // State after the last step.
  bool grounded_ = false;
  float compression_ = 0;
  float spinSpeed_ = 0;        // radians per second about the axle
  float spinAngle_ = 0;        // radians
  Vec3 gripImpulse_{0, 0, 0};  // worked out for all wheels before any is applied
  Vec3 gripArm_{0, 0, 0};
  WheelHit hit_;  // its collider is cleared when that collider leaves the world
};

}  // namespace swathe
