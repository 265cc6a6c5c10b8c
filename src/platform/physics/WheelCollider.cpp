// WheelCollider: settings and reads on the component, and its part of the
// physics step (WheelStepper), run by the world between the bodies' pre-step
// and the Bullet step.
#include "platform/physics/WheelCollider.hpp"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/physics/PhysicsInternal.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

using namespace physics_detail;

namespace {

constexpr float kDegToRad = 0.017453292519943295f;

// The nearest solid that is not part of the wheel's own body.
struct GroundRay : btCollisionWorld::RayResultCallback {
  int ownSerial = 0;
  ColliderState* best = nullptr;
  btVector3 normal{0, 0, 0};

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const int group = proxy->m_collisionFilterGroup;
    if (group == 0 || (group & kGroupTrigger)) return false;
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return o->getUserIndex2() != ownSerial || o->getUserIndex() == kKindCollider;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    ColliderState* s = ResolveCollider(r.m_collisionObject, index);
    if (!s || s->trigger || (s->body && static_cast<int>(s->body->serial) == ownSerial))
      return m_closestHitFraction;
    if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    best = s;
    normal = normalInWorld
                 ? r.m_hitNormalLocal
                 : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

// The wheel's mount point and its frame (the object's rotation) in world space.
void Mount(const WheelCollider& w, Vec3& origin, Quat& rotation) {
  const Transform& t = w.transform();
  rotation = t.rotation();
  origin = t.TransformPoint(w.center);
}

Quat SteerTurn(float degrees) { return glm::angleAxis(degrees * kDegToRad, Vec3(0, 1, 0)); }

}  // namespace

// ---- the component ----

WheelCollider::~WheelCollider() {
  if (PhysicsWorld* world = link_.state) world->RemoveWheel(*this);
}

void WheelCollider::OnEnable() {
  if (PhysicsWorld* world = PhysicsWorld::Of(scene())) world->AddWheel(*this);
}

void WheelCollider::OnDisable() {
  if (PhysicsWorld* world = link_.state) world->RemoveWheel(*this);
  grounded_ = false;
  hit_ = WheelHit{};
}

std::string WheelCollider::CheckData() const {
  if (!(radius > 0)) return "a wheel's radius must be above 0";
  if (!(suspensionDistance >= 0)) return "a wheel's suspensionDistance must not be negative";
  if (!(mass > 0)) return "a wheel's mass must be above 0";
  if (!(spring >= 0) || !(damper >= 0)) return "a wheel's spring and damper must not be negative";
  if (!(forwardFriction >= 0) || !(sidewaysFriction >= 0))
    return "a wheel's friction must not be negative";
  return {};
}

void WheelCollider::GetWorldPose(Vec3& position, Quat& rotation) const {
  Vec3 origin;
  Quat mount;
  Mount(*this, origin, mount);
  position = origin + mount * Vec3(0, -(suspensionDistance - compression_), 0);
  rotation = mount * SteerTurn(steerAngle) * glm::angleAxis(spinAngle_, Vec3(1, 0, 0));
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
  hit = grounded_ ? hit_ : WheelHit{};
  return grounded_;
}

float WheelCollider::rpm() const { return spinSpeed_ * 60.0f / 6.2831853f; }

Rigidbody* WheelCollider::attachedRigidbody() const {
  if (!link_.state) return nullptr;
  for (GameObject* g = gameObject(); g; g = g->parent()) {
    if (auto* rb = g->GetComponent<Rigidbody>(); rb && rb->inWorld()) return rb;
  }
  return nullptr;
}

// ---- the step ----

void WheelStepper::Lift(WheelCollider& w, float dt) {
  w.grounded_ = false;
  w.compression_ = 0;
  w.hit_ = WheelHit{};
  if (w.brakeTorque > 0) {
    w.spinSpeed_ = 0;
  } else {
    const float inertia = 0.5f * w.mass * w.radius * w.radius;
    w.spinSpeed_ += w.motorTorque / inertia * dt;
    w.spinSpeed_ *= std::max(0.0f, 1 - 0.5f * dt);  // bearing drag
  }
  w.spinAngle_ = std::fmod(w.spinAngle_ + w.spinSpeed_ * dt, 6.2831853f);
}

bool WheelStepper::Cast(WheelCollider& w, BodyState& b, btCollisionWorld& world, float dt) {
  Vec3 origin;
  Quat mount;
  Mount(w, origin, mount);
  const Vec3 down = mount * Vec3(0, -1, 0);
  const float reach = w.suspensionDistance + w.radius;
  GroundRay ray;
  ray.ownSerial = static_cast<int>(b.serial);
  // The exact cast: the default one is off by millimetres, which the damper
  // would turn into a shudder.
  ray.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  world.rayTest(ToBt(origin), ToBt(origin + down * reach), ray);
  if (!ray.best) {
    Lift(w, dt);
    return false;
  }
  const float distance = ray.m_closestHitFraction * reach;
  const float nl = ray.normal.length();
  Vec3 normal = nl > 0 ? ToVec(ray.normal / nl) : -down;
  // The cast may give the face's normal either way round: the ground faces the wheel.
  if (glm::dot(normal, down) > 0) normal = -normal;
  const Vec3 point = origin + down * distance;
  // Past the full travel the spring keeps stiffening: a bump stop.
  const float x = reach - distance;
  const float rate = w.grounded_ ? (x - w.compression_) / dt : 0.0f;
  const float load = std::max(0.0f, w.spring * x + w.damper * rate);

  btRigidBody* body = b.body.get();
  const btVector3 arm = ToBt(point) - body->getWorldTransform().getOrigin();
  body->applyImpulse(ToBt(-down * load * dt), arm);

  // Rolling and sideways directions on the ground.
  Vec3 forward = mount * SteerTurn(w.steerAngle) * Vec3(0, 0, 1);
  forward -= normal * glm::dot(forward, normal);
  const float fl = glm::length(forward);
  forward = fl > 1e-6f ? forward / fl : mount * Vec3(0, 0, 1);

  w.grounded_ = true;
  w.compression_ = std::min(x, w.suspensionDistance);
  w.hit_.point = point;
  w.hit_.normal = normal;
  w.hit_.forwardDir = forward;
  w.hit_.sidewaysDir = glm::cross(normal, forward);
  w.hit_.force = load;
  w.hit_.collider = ray.best->collider;
  return true;
}

void WheelStepper::Grip(WheelCollider& w, BodyState& b, float dt, int onGround) {
  btRigidBody* body = b.body.get();
  const btVector3 arm = ToBt(w.hit_.point) - body->getWorldTransform().getOrigin();
  // Grip acts at the contact moved up to the centre of mass's height: it
  // turns the car about its up axis but does not roll it over (the springs
  // carry the roll in a real car; here they would lag a step behind).
  const btVector3 bodyUp = body->getWorldTransform().getBasis().getColumn(1);
  const btVector3 gripArm = arm - bodyUp * arm.dot(bodyUp);
  // The mass a push there moves, turning included, shared by the wheels on
  // the ground: every wheel reads the body as the step found it, so the
  // order of the wheels changes nothing and together they never overshoot.
  auto massAlong = [&](const Vec3& dir) {
    const btVector3 n = ToBt(dir);
    const btVector3 turn = (body->getInvInertiaTensorWorld() * gripArm.cross(n)).cross(gripArm);
    const double inv = body->getInvMass() + turn.dot(n);
    return (inv > 0 ? 1 / inv : 1 / std::max(body->getInvMass(), 1e-7f)) / onGround;
  };
  const Vec3 forward = w.hit_.forwardDir, side = w.hit_.sidewaysDir;
  const Vec3 v = ToVec(body->getLinearVelocity() + body->getAngularVelocity().cross(gripArm));
  const float vf = glm::dot(v, forward), vs = glm::dot(v, side);
  // Forward: the motor, then the brake toward standing still (never past it).
  const double share = massAlong(forward);
  const double drive = static_cast<double>(w.motorTorque) / w.radius;
  const double rolled = vf + drive * dt / share;
  const double brakeMax = static_cast<double>(std::max(w.brakeTorque, 0.0f)) / w.radius;
  const double stop = std::fabs(rolled) * share / dt;
  const bool locked = brakeMax >= stop && brakeMax > 0;
  const double brake = std::min(brakeMax, stop);
  const double wantForward = drive - (rolled > 0 ? brake : rolled < 0 ? -brake : 0.0);
  // Sideways: what would stop the slide within this step.
  const double wantSide = -vs * massAlong(side) / dt;

  const double load = w.hit_.force;
  const double gripForward = static_cast<double>(w.forwardFriction) * load;
  const double gripSide = static_cast<double>(w.sidewaysFriction) * load;
  double fx = std::clamp(wantForward, -gripForward, gripForward);
  double fy = std::clamp(wantSide, -gripSide, gripSide);
  // One tyre: grip used forward is not there sideways (a friction ellipse).
  if (gripForward > 0 && gripSide > 0) {
    const double e = (fx / gripForward) * (fx / gripForward) + (fy / gripSide) * (fy / gripSide);
    if (e > 1) {
      const double k = 1 / std::sqrt(e);
      fx *= k;
      fy *= k;
    }
  }
  w.gripImpulse_ = (forward * static_cast<float>(fx) + side * static_cast<float>(fy)) * dt;
  w.gripArm_ = ToVec(gripArm);
  w.hit_.forwardSlip = gripForward > 0 ? static_cast<float>(wantForward / gripForward) : 0.0f;
  w.hit_.sidewaysSlip = gripSide > 0 ? static_cast<float>(-wantSide / gripSide) : 0.0f;
  // A rolling wheel turns with the ground; a locked one stands; one that asks
  // for more than the grip spins up by what the ground would not take.
  if (locked) {
    w.spinSpeed_ = 0;
  } else {
    const double spare = (wantForward - fx) * dt / share;
    w.spinSpeed_ = static_cast<float>((vf + spare) / w.radius);
  }
  w.spinAngle_ = std::fmod(w.spinAngle_ + w.spinSpeed_ * dt, 6.2831853f);
}

void WheelStepper::Push(WheelCollider& w, BodyState& b) {
  b.body->applyImpulse(ToBt(w.gripImpulse_), ToBt(w.gripArm_));
}

}  // namespace swathe
