// PhysicsWorld: the scene system that owns the Bullet world. Add one per scene
// (scene.AddSystem<PhysicsWorld>(scene)); colliders and bodies join it when
// they become active and enabled and leave it when they stop being so or are
// destroyed. Colliders already in the scene when the world is added join at once.
//
// Each FixedStep(dt):
//   1. transforms that game code moved since the last step are copied into
//      Bullet (static and kinematic colliders move, dynamic bodies teleport);
//      forces, drag and MovePosition drives are applied;
//   2. the wheels cast for the ground and push and grip their bodies
//      (WheelCollider.hpp); one Bullet step of exactly dt;
//   3. dynamic bodies write their poses back to their transforms;
//   4. contact hooks: the pairs in contact are compared with those of the step
//      before, and enter/stay/exit hooks go to both sides, ordered by the
//      colliders' registration order so runs repeat exactly.
//
// Hook rules: a pair is a trigger pair when either collider is a trigger; a
// collider's hooks go to the components of its own object and, for a collider
// on a child of a body, also to the components of the body's object. Inactive,
// disabled and destroyed receivers get nothing. A pair that ends because one
// side left the world (deactivated, disabled, destroyed) gets no exit hook.
// Solid pairs between two colliders that are both static or kinematic are not
// reported. Deactivating or destroying objects inside a hook is safe.
//
// Static colliders are checked for moved transforms once per step; that check
// reads one counter per static collider and does no Bullet work unless the
// transform really moved. Static colliders that join or leave are batched and
// reach Bullet at the next flush (every step and every raycast flushes first),
// so 1,500 static triggers added together cost one tree build and one pass over the pairs.
// Static triggers far from anything moving wait outside Bullet and join a
// chunk a step; one enabled as a trigger gets its Bullet state only when its
// chunk joins, so waking a segment of them costs little more than the bounds.
//
// Pointers handed to hooks and returned by queries are valid only until the
// collider leaves the world; keep a Ref<Collider> to hold on to one.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/physics/Physics.hpp"
#include "platform/scene/Scene.hpp"

namespace swathe {

class Collider;
class Joint;
class Rigidbody;
class WheelCollider;

class PhysicsWorld : public SceneSystem {
 public:
  explicit PhysicsWorld(Scene& scene);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The world of a scene, or null.
  static PhysicsWorld* Of(const Scene& scene);

  void FixedStep(float dt) override;
  // Does the deferred work now: batched removals, body rebuilds, colliders
  // waiting for their body. Steps and raycasts call it on their own.
  void Flush();

  bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, LayerMask layerMask,
               RaycastHit* hit, QueryTriggers triggers = QueryTriggers::Ignore);
  // Several rays from one origin (see Physics::RaycastFan).
  void RaycastFan(const Vec3& origin, FanRay* rays, size_t count, LayerMask layerMask,
                  QueryTriggers triggers = QueryTriggers::Ignore);

  Scene& scene() const { return *scene_; }
  // Counts, for tests and tools.
  size_t colliderCount() const;
  size_t staticColliderCount() const;
  // Of those, static triggers still waiting to join with nothing made for
  // them in Bullet yet (no collider state, no collision object).
  size_t unbuiltTriggerCount() const;
  size_t bodyCount() const;
  size_t wheelCount() const;
  // Pairs in contact after the last step (trigger and solid).
  size_t contactPairCount() const;
  uint64_t stepCount() const;
  // Joints holding their bodies now.
  size_t holdingJointCount() const;

  struct Impl;

 private:
  friend class Collider;
  friend class Joint;
  friend class Rigidbody;
  friend class WheelCollider;
  friend struct RaycastHit;

  // Called by the components.
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void ColliderChanged(Collider& c);
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);
  void BodyChanged(Rigidbody& rb, bool rebuild = false);
  void AddJoint(Joint& j);
  void RemoveJoint(Joint& j);
  void AddWheel(WheelCollider& w);
  void RemoveWheel(WheelCollider& w);

  Scene* scene_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace swathe
