// Colliders: box, sphere and capsule shapes on a scene object, bridged to Bullet
// by the scene's PhysicsWorld. Units are world units (metres) and the object's
// own frame; the object's scale applies to the shape.
//
// A collider moves with the nearest Rigidbody on its object or above it; with
// none it is static. A trigger (isTrigger) detects overlaps but never pushes.
// Shape values set before the collider is enabled cost nothing; changing them
// afterwards through the setters rebuilds the collider's Bullet shape.
//
// Collision (handed to OnCollisionEnter/Stay/Exit) and every pointer it holds
// are valid only during the hook call.
#pragma once

#include <array>
#include <cstdint>

#include "platform/base/Math.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/Fields.hpp"

namespace swathe {

class Rigidbody;
class PhysicsWorld;

namespace physics_detail {
struct ColliderState;
struct WaitingCollider;
struct BodyState;
class Contacts;

// The runtime tie between a component and the world. A copy starts untied, so a
// template prototype and its instances never share Bullet objects.
template <class S>
struct Link {
  S* state = nullptr;
  Link() = default;
  Link(const Link&) {}
  Link& operator=(const Link&) { return *this; }
};
}  // namespace physics_detail

class Collider : public Component {
 public:
  Collider() = default;
  Collider(const Collider& other) = default;
  ~Collider() override;

  void Fields(FieldVisitor& v) override {
    v("isTrigger", isTrigger_);
    v("center", center_, FieldRange{-1000, 1000});
  }

  bool isTrigger() const { return isTrigger_; }
  // A trigger turned solid (or back) takes effect at once for queries and at
  // the next physics step for contacts.
  void SetTrigger(bool trigger);
  // Centre of the shape in the object's own frame (before scale).
  const Vec3& center() const { return center_; }
  void SetCenter(const Vec3& center);

  // The body this collider moves with, or null while it is static or not in a world.
  Rigidbody* attachedRigidbody() const;
  // True while the collider takes part in a physics world.
  bool inWorld() const { return link_.state != nullptr || waiting_.state != nullptr; }

  void OnEnable() override;
  void OnDisable() override;

 protected:
  // Subclasses call this after a shape value changed.
  void ShapeChanged();

 private:
  friend class PhysicsWorld;
  friend class physics_detail::Contacts;
  physics_detail::Link<physics_detail::ColliderState> link_;
  // Set instead of link_ while a static trigger waits to join (PhysicsWorld.cpp).
  physics_detail::Link<physics_detail::WaitingCollider> waiting_;
  bool isTrigger_ = false;
  Vec3 center_{0, 0, 0};
};

class BoxCollider : public Collider {
 public:
  void Fields(FieldVisitor& v) override {
    Collider::Fields(v);
    v("size", size_, FieldRange{0, 1000});
  }
  // Full edge lengths in the object's own frame.
  const Vec3& size() const { return size_; }
  void SetSize(const Vec3& size);

 private:
  Vec3 size_{1, 1, 1};
};

class SphereCollider : public Collider {
 public:
  void Fields(FieldVisitor& v) override {
    Collider::Fields(v);
    v("radius", radius_, FieldRange{0, 1000});
  }
  float radius() const { return radius_; }
  void SetRadius(float radius);

 private:
  float radius_ = 0.5f;
};

enum class CapsuleDirection { X = 0, Y = 1, Z = 2 };
template <>
struct EnumNames<CapsuleDirection> {
  static constexpr const char* names[] = {"X", "Y", "Z"};
};

class CapsuleCollider : public Collider {
 public:
  void Fields(FieldVisitor& v) override {
    Collider::Fields(v);
    v("radius", radius_, FieldRange{0, 1000});
    v("height", height_, FieldRange{0, 1000});
    v("direction", direction_);
  }
  float radius() const { return radius_; }
  // End to end, caps included; never shorter than the two caps.
  float height() const { return height_; }
  CapsuleDirection direction() const { return direction_; }
  void SetRadius(float radius);
  void SetHeight(float height);
  void SetDirection(CapsuleDirection direction);

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  CapsuleDirection direction_ = CapsuleDirection::Y;
};

// One point of a solid contact, in world space. `normal` points from the other
// collider toward the collider that receives the hook; `separation` is negative
// while the shapes overlap.
struct ContactPoint {
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 1, 0};
  float separation = 0;
};

// What OnCollisionEnter/Stay/Exit receive. Valid only during the call.
struct Collision {
  Collider* collider = nullptr;      // the other collider (never null in a hook)
  Rigidbody* rigidbody = nullptr;    // the other collider's body, null when static
  GameObject* gameObject = nullptr;  // the other collider's object
  // Velocity of the receiver's body minus the other's, at the start of the step
  // in which the contact was found (zero in exit hooks).
  Vec3 relativeVelocity{0, 0, 0};
  std::array<ContactPoint, 4> contacts{};
  int contactCount = 0;  // zero in exit hooks

  const ContactPoint& GetContact(int i) const { return contacts.at(static_cast<size_t>(i)); }
};

}  // namespace swathe
