// Collider and Rigidbody methods: settings land on the component and, while it
// is in a world, are handed to the world; state reads go to Bullet.
#include <algorithm>

#include "platform/physics/PhysicsInternal.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Registry.hpp"

namespace swathe {

using namespace physics_detail;

// ---- Collider ----

namespace {
// The world a collider takes part in, or null.
PhysicsWorld* WorldOf(const physics_detail::Link<ColliderState>& link,
                      const physics_detail::Link<WaitingCollider>& waiting) {
  // At most one of the two ties is expected to be set: `waiting_` stands in for `link_` while a
  // static trigger waits to join. Both must be checked, or a waiting collider would look worldless
  // and never be withdrawn.
  if (link.state) return link.state->world;
  return waiting.state ? waiting.state->world : nullptr;
}
}  // namespace

Collider::~Collider() {
  // By now the derived part (box, sphere, capsule) is already destroyed, so the world receives
  // only the Collider base here. A collider with neither tie set skips the call.
  if (PhysicsWorld* world = WorldOf(link_, waiting_)) world->RemoveCollider(*this);
}

void Collider::OnEnable() {
  if (PhysicsWorld* world = PhysicsWorld::Of(scene())) world->AddCollider(*this);
}

void Collider::OnDisable() {
  if (PhysicsWorld* world = WorldOf(link_, waiting_)) world->RemoveCollider(*this);
}

void Collider::SetTrigger(bool trigger) {
  if (trigger == isTrigger_) return;
  isTrigger_ = trigger;
  // The trigger flag goes through the same path as a shape value, so one notification covers both
  // kinds of change.
  ShapeChanged();
}

void Collider::SetCenter(const Vec3& center) {
  if (center == center_) return;
  center_ = center;
  ShapeChanged();
}

void Collider::ShapeChanged() {
  // Outside a world this does nothing; the new value simply stays on the component.
  if (PhysicsWorld* world = WorldOf(link_, waiting_)) world->ColliderChanged(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
  // A waiting trigger has only `waiting_` set, so it reports no body even though inWorld() is
  // true.
  return link_.state && link_.state->body ? link_.state->body->rb : nullptr;
}

void BoxCollider::SetSize(const Vec3& size) {
  // The comparison is exact, so setting the same size every frame never triggers a rebuild, while
  // the smallest difference does.
  if (size == size_) return;
  size_ = size;
  ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
  if (radius == radius_) return;
  radius_ = radius;
  ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
  if (radius == radius_) return;
  radius_ = radius;
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
  if (height == height_) return;
  height_ = height;
  ShapeChanged();
}

void CapsuleCollider::SetDirection(CapsuleDirection direction) {
  if (direction == direction_) return;
  direction_ = direction;
  ShapeChanged();
}

// ---- Rigidbody ----

Rigidbody::~Rigidbody() {
  if (link_.state) link_.state->world->RemoveBody(*this);
}

void Rigidbody::OnEnable() {
  if (PhysicsWorld* world = PhysicsWorld::Of(scene())) world->AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (link_.state) link_.state->world->RemoveBody(*this);
}

void Rigidbody::SettingsChanged() {
  if (link_.state) link_.state->world->BodyChanged(*this);
}

void Rigidbody::SetMass(float mass) {
  mass_ = mass;
  SettingsChanged();
}

// A negative drag is stored as 0.
void Rigidbody::SetDrag(float drag) { drag_ = std::max(drag, 0.0f); }

void Rigidbody::SetAngularDrag(float drag) { angularDrag_ = std::max(drag, 0.0f); }

void Rigidbody::SetUseGravity(bool on) {
  useGravity_ = on;
  SettingsChanged();
}

void Rigidbody::SetKinematic(bool on) {
  isKinematic_ = on;
  SettingsChanged();
}

void Rigidbody::SetFreezePosition(int axis, bool frozen) {
  // An axis outside 0..2 is ignored; without this check the index could run outside `freeze_` or
  // into the other group of flags.
  if (axis < 0 || axis > 2) return;
  freeze_[axis] = frozen;
  SettingsChanged();
}

void Rigidbody::SetFreezeRotation(int axis, bool frozen) {
  if (axis < 0 || axis > 2) return;
  // Position flags sit at 0..2 and rotation flags at 3..5, so rotation axis 1 is entry 4.
  freeze_[3 + axis] = frozen;
  SettingsChanged();
}

Vec3 Rigidbody::centerOfMass() const {
  if (comSet_) return com_;
  BodyState* b = link_.state;
  if (!b) return Vec3(0);
  // Pending changes must be applied before the centre is read. The tie is then read again from
  // `link_` instead of relying on `b`, in case the flush changed it.
  if (b->dirty) b->world->Flush();
  if (!link_.state) return Vec3(0);
  const Vec3 scale = transform().lossyScale();
  // `comPose` includes the object's scale, so it is divided out to get a local point. A zero scale
  // axis divides by 1 to avoid infinity: scale (2, 0, 1) with comPose (1, 0, 3) gives (0.5, 0, 3).
  const Vec3 safe(scale.x != 0 ? scale.x : 1, scale.y != 0 ? scale.y : 1,
                  scale.z != 0 ? scale.z : 1);
  return link_.state->comPose / safe;
}

void Rigidbody::SetCenterOfMass(const Vec3& local) {
  comSet_ = true;
  com_ = local;
  SettingsChanged();
}

void Rigidbody::ResetCenterOfMass() {
  // `com_` keeps its old value, but centerOfMass() ignores it once this flag is clear.
  comSet_ = false;
  if (link_.state) link_.state->world->BodyChanged(*this, true);
}

Vec3 Rigidbody::worldCenterOfMass() const { return transform().TransformPoint(centerOfMass()); }

Vec3 Rigidbody::velocity() const {
  // Without a body the stored value is returned, so a velocity set before joining a world reads
  // back unchanged.
  return link_.state ? ToVec(link_.state->body->getLinearVelocity()) : velocity_;
}

void Rigidbody::SetVelocity(const Vec3& v) {
  if (!link_.state) {
    velocity_ = v;
    return;
  }
  btRigidBody* body = link_.state->body.get();
  // Bullet's setter does not apply the linear factor itself, so it is multiplied in here: (3, 5,
  // 0) with factor (1, 0, 1) sets (3, 0, 0).
  body->setLinearVelocity(ToBt(v) * body->getLinearFactor());
}

Vec3 Rigidbody::angularVelocity() const {
  return link_.state ? ToVec(link_.state->body->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const Vec3& w) {
  if (!link_.state) {
    angularVelocity_ = w;
    return;
  }
  btRigidBody* body = link_.state->body.get();
  body->setAngularVelocity(ToBt(w) * body->getAngularFactor());
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
  BodyState* b = link_.state;
  // Forces are gathered on the body state, so a component without one drops them instead of saving
  // them for later.
  if (!b) return;
  switch (mode) {
    case ForceMode::Force:
      b->force += force;
      break;
    case ForceMode::Acceleration:
      // Multiplying by mass turns an acceleration into a force: 3 on a mass of 2 adds 6.
      b->force += force * mass_;
      break;
    case ForceMode::Impulse:
      b->impulse += force;
      break;
    case ForceMode::VelocityChange:
      b->impulse += force * mass_;
      break;
  }
}

void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
  BodyState* b = link_.state;
  if (!b) return;
  switch (mode) {
    case ForceMode::Force:
      b->torque += torque;
      break;
    case ForceMode::Acceleration:
      // Mass-free torques get their own sums instead of a mass factor, because turning depends on
      // inertia, which can differ per axis.
      b->angularAccel += torque;
      break;
    case ForceMode::Impulse:
      b->angularImpulse += torque;
      break;
    case ForceMode::VelocityChange:
      b->angularDv += torque;
      break;
  }
}

void Rigidbody::AddForceAtPosition(const Vec3& force, const Vec3& point, ForceMode mode) {
  if (!link_.state) return;
  // The original force is passed on because AddForce applies the mass itself; passing `effective`
  // would count it twice.
  AddForce(force, mode);
  // The turning part, as a torque (or angular impulse) of the force the mode means.
  const bool massFree = mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange;
  const Vec3 effective = massFree ? force * mass_ : force;
  const bool overStep = mode == ForceMode::Force || mode == ForceMode::Acceleration;
  // The mass is already in `effective`, so only Force or Impulse is passed. With mass 2,
  // Acceleration (0, 0, 3) becomes (0, 0, 6); applied 1 along x from the centre of mass, it adds
  // torque (0, -6, 0).
  AddTorque(glm::cross(point - worldCenterOfMass(), effective),
            overStep ? ForceMode::Force : ForceMode::Impulse);
}

void Rigidbody::MovePosition(const Vec3& target) {
  BodyState* b = link_.state;
  if (!b) return;
  // Only the target is recorded and the transform is not touched here; another call before it is
  // used replaces it.
  b->hasDrive = true;
  b->driveTarget = target;
}

void Rigidbody::MoveRotation(const Quat& target) {
  BodyState* b = link_.state;
  if (!b) return;
  b->hasTurn = true;
  b->turnTarget = glm::normalize(target);
}

// ---- registration ----

// ---- Joint ----

Joint::~Joint() {
  if (state_) state_->world->RemoveJoint(*this);
}

void Joint::OnEnable() {
  if (PhysicsWorld* world = PhysicsWorld::Of(scene())) world->AddJoint(*this);
}

void Joint::OnDisable() {
  if (state_) state_->world->RemoveJoint(*this);
}

// A joint can be registered with the world and still have no constraint, so both are checked.
bool Joint::holding() const { return state_ && state_->constraint; }

void RegisterPhysicsComponents() {
  ComponentRegistry::Register<Rigidbody>("Rigidbody");
  ComponentRegistry::Register<BoxCollider>("BoxCollider");
  ComponentRegistry::Register<SphereCollider>("SphereCollider");
  ComponentRegistry::Register<CapsuleCollider>("CapsuleCollider");
  ComponentRegistry::Register<CharacterJoint>("CharacterJoint");
  ComponentRegistry::Register<HingeJoint>("HingeJoint");
  ComponentRegistry::Register<WheelCollider>("WheelCollider");
}

}  // namespace swathe
