// Bullet-side state of colliders and bodies. Only the physics module's own .cpp
// files include this; components reach it through their Link.
//
// Lifetime: a ColliderState/BodyState exists while its component is in the
// world. Nothing here is touched from a component's destructor except the
// state itself and Bullet (the owning object may be half torn down by then).
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <tuple>
#include <vector>

#include "platform/base/Math.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/physics/Joint.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/physics/WheelCollider.hpp"

namespace swathe::physics_detail {

inline btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 ToVec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat ToQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

// A rigid pose (no scale).
struct Pose {
  Vec3 p{0, 0, 0};
  Quat q{1, 0, 0, 0};
  Pose operator*(const Pose& o) const { return {p + q * o.p, q * o.q}; }
  Pose Inverse() const {
    const Quat iq = glm::conjugate(q);
    return {iq * -p, iq};
  }
  bool operator==(const Pose& o) const { return p == o.p && q == o.q; }
  btTransform ToBt() const { return btTransform(physics_detail::ToBt(q), physics_detail::ToBt(p)); }
  static Pose From(const btTransform& t) { return {ToVec(t.getOrigin()), ToQuat(t.getRotation())}; }
};

// What a Bullet collision object stands for (its user index).
enum ObjectKind : int { kKindNone = 0, kKindCollider = 1, kKindBody = 2 };

// Broadphase group bits; the filter callback reads them without touching objects.
enum GroupBits : int {
  kGroupMoving = 1 << 0,   // belongs to a body (dynamic or kinematic)
  kGroupDynamic = 1 << 1,  // belongs to a dynamic body
  kGroupTrigger = 1 << 2,
  kGroupSolid = 1 << 3,
  kGroupTriggerTree = 1 << 4,  // a static trigger kept in the broadphase's trigger tree
};
// The object's layer rides in the group above the bits, for the layer rules.
constexpr int kGroupLayerShift = 8;
inline int GroupLayer(int layer) { return (layer & 31) << kGroupLayerShift; }
inline int LayerOfGroup(int group) { return (group >> kGroupLayerShift) & 31; }

struct BodyState;

// A collider's shape with the object's scale baked in.
struct ShapeDesc {
  int kind = 0;  // 0 none (unknown collider type), 1 box, 2 sphere, 3/4/5 capsule along x/y/z
  float a = 0, b = 0, c = 0;
  float volume = 0;
  bool operator<(const ShapeDesc& o) const {
    return std::tie(kind, a, b, c) < std::tie(o.kind, o.a, o.b, o.c);
  }
};
std::unique_ptr<btCollisionShape> BuildShape(const ShapeDesc& sp);

struct ColliderState {
  Collider* collider = nullptr;
  PhysicsWorld* world = nullptr;
  const Transform* transform = nullptr;
  uint64_t serial = 0;
  uint64_t stamp = 0;         // transform stamp when the pose was last copied
  BodyState* body = nullptr;  // null: static
  std::unique_ptr<btCollisionShape> shape;
  // Static colliders and triggers on bodies have an object of their own; solid
  // colliders on bodies are children of the body's compound shape.
  std::unique_ptr<btCollisionObject> object;
  Pose offset;                  // collider frame in the body object's frame (on a body)
  Vec3 scale{1, 1, 1};          // lossy scale baked into the shape
  float volume = 0;             // of the scaled shape, for the automatic centre of mass
  bool trigger = false;         // as built
  bool pendingResolve = false;  // waits for the next flush to find its body
  size_t staticIndex = 0;       // position in the world's static list
};

// A static trigger waiting outside Bullet for its chunk to join, held as
// little as it can be: a segment wakes thousands of them in one step, and
// their collider states and collision objects are made a chunk a step as the
// chunks join instead. What the wake works out while the object is at hand
// (pose, scale, bounds) is kept here. It keeps the serial it was registered
// with, so every pair and contact sorts as if it had its state from the start.
struct WaitingCollider {
  Collider* collider = nullptr;  // null: it left the world while waiting
  PhysicsWorld* world = nullptr;
  uint64_t serial = 0;
  uint64_t stamp = 0;                 // transform stamp when the pose was last worked out
  Pose pose;                          // the collider's frame in the world
  Vec3 scale{1, 1, 1};                // lossy scale baked into the shape
  btVector3 lo, hi;                   // its bounds at that pose
  btCollisionShape* shape = nullptr;  // shared, held until it joins or goes
  float volume = 0;                   // of the scaled shape
  int group = 0;                      // broadphase group, as taken at registration
  bool queued = false;                // in a waiting chunk (not just added)
};

struct BodyState {
  Rigidbody* rb = nullptr;
  PhysicsWorld* world = nullptr;
  const Transform* transform = nullptr;
  uint64_t serial = 0;
  uint64_t stamp = 0;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btSphereShape> placeholder;  // keeps an empty body's bounds sane
  std::vector<ColliderState*> colliders;       // attached, in attach order
  Vec3 comPose{0, 0, 0};                       // centre of mass in the object's unscaled frame
  bool inBulletWorld = false;
  bool dirty = true;       // compound, mass or flags need a rebuild
  bool kinematic = false;  // as built
  float builtMass = 0;     // as built (dynamic bodies)
  bool empty = true;       // no solid collider

  // Asked for since the last step.
  Vec3 force{0, 0, 0}, impulse{0, 0, 0};
  Vec3 torque{0, 0, 0}, angularAccel{0, 0, 0}, angularImpulse{0, 0, 0}, angularDv{0, 0, 0};
  bool hasDrive = false;
  Vec3 driveTarget{0, 0, 0};
  bool hasTurn = false;
  Quat turnTarget{1, 0, 0, 0};

  // Per step.
  Pose prePose;   // object pose the step starts from (after MoveRotation)
  Pose readPose;  // the transform's pose as read before the step
  Vec3 driveVelocity{0, 0, 0};
  float stepDt = 0;
  bool driven = false;
  bool placed = false;  // kinematic placed by MovePosition/MoveRotation this step
  Vec3 preVelocity{0, 0, 0};
};

// A joint's tie to Bullet: the constraint while it holds.
struct JointState {
  Joint* joint = nullptr;
  PhysicsWorld* world = nullptr;
  std::unique_ptr<btTypedConstraint> constraint;
  BodyState* a = nullptr;  // the joint's own body
  BodyState* b = nullptr;  // the connected body
  bool dirty = true;       // (re)bind at the next flush
};

// The collider a Bullet object (and, for a body, a child shape index) stands
// for, or null.
inline ColliderState* ResolveCollider(const btCollisionObject* o, int index) {
  switch (o->getUserIndex()) {
    case kKindCollider:
      return static_cast<ColliderState*>(o->getUserPointer());
    case kKindBody: {
      const auto* b = static_cast<const BodyState*>(o->getUserPointer());
      const btCompoundShape* cs = b->compound.get();
      if (index < 0 || index >= cs->getNumChildShapes()) {
        if (cs->getNumChildShapes() != 1) return nullptr;
        index = 0;
      }
      return static_cast<ColliderState*>(cs->getChildShape(index)->getUserPointer());
    }
    default:
      return nullptr;
  }
}

// The wheels' part of the step (WheelCollider.cpp), in three passes over all
// wheels: Cast (ground and suspension), Grip (works out the tyre forces from
// the body as it is after the suspension), Push (applies them).
struct WheelStepper {
  static bool Cast(WheelCollider& w, BodyState& b, btCollisionWorld& world, float dt);
  // `onGround`: the body's wheels on the ground this step.
  static void Grip(WheelCollider& w, BodyState& b, float dt, int onGround);
  static void Push(WheelCollider& w, BodyState& b);
  // A wheel without ground or without a dynamic body: in the air, spinning down.
  static void Lift(WheelCollider& w, float dt);
};

}  // namespace swathe::physics_detail
