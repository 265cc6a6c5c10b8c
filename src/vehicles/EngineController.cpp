/*
 * Turns one set of driver inputs per Move call into wheel torques and direct corrections to the
 * body's velocity. Start has to run first: it finds the body and sets the opening torque, without
 * which the throttle does nothing. Inside Move the order matters, since the handbrake overrides
 * brake torques that ApplyDrive has just written. Two values carry over between calls:
 * m_CurrentTorque, adjusted last and spent by the next call's ApplyDrive, and m_GearNum, changed
 * only after the revs have been worked out.
 */
#include "vehicles/EngineController.hpp"

#include <algorithm>
#include <cmath>

#include "platform/physics/Rigidbody.hpp"
#include "platform/scene/Time.hpp"

namespace swathe {

namespace {

// Where v lies between a and b, as 0 to 1. An empty range gives 0 instead of a division by zero.
float InverseLerp(float a, float b, float v) {
  if (a == b) return 0;
  return Clamp01((v - a) / (b - a));
}

float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }

// Bends the low end of a gear's rev range: revs climb fast at the start of it.
float CurveFactor(float factor) { return 1 - (1 - factor) * (1 - factor); }

// Angle in degrees. A vector of almost no length has no direction and counts as 0; the clamp keeps
// rounding from pushing the cosine past 1, where acos returns NaN.
float AngleBetween(const Vec3& a, const Vec3& b) {
  const float la = glm::length(a), lb = glm::length(b);
  if (la < 1e-12f || lb < 1e-12f) return 0;
  return std::acos(std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f)) * 57.29578f;
}

}  // namespace

void EngineController::Fields(FieldVisitor& v) {
  v("m_CarDriveType", m_CarDriveType);
  v("m_WheelColliders", m_WheelColliders);
  v("m_WheelMeshes", m_WheelMeshes);
  v("m_CentreOfMassOffset", m_CentreOfMassOffset);
  v("m_MaximumSteerAngle", m_MaximumSteerAngle);
  v("m_SteerHelper", m_SteerHelper);
  v("m_TractionControl", m_TractionControl);
  v("m_FullTorqueOverAllWheels", m_FullTorqueOverAllWheels);
  v("m_ReverseTorque", m_ReverseTorque);
  v("m_MaxHandbrakeTorque", m_MaxHandbrakeTorque);
  v("m_Downforce", m_Downforce);
  v("m_SpeedType", m_SpeedType);
  v("m_Topspeed", m_Topspeed);
  v("m_RevRangeBoundary", m_RevRangeBoundary);
  v("m_SlipLimit", m_SlipLimit);
  v("m_BrakeTorque", m_BrakeTorque);
}

std::string EngineController::CheckData() const {
  if (m_WheelColliders.size() != 4 || m_WheelMeshes.size() != 4)
    return "m_WheelColliders and m_WheelMeshes need four entries each (front left, front "
           "right, rear left, rear right)";
  // Written as a negation so that NaN is refused too. SpeedShare divides by this value.
  if (!(m_Topspeed > 0)) return "m_Topspeed must be above 0";
  return {};
}

void EngineController::Start() {
  if (WheelCollider* w = Wheel(0)) {
    if (Rigidbody* rb = w->attachedRigidbody()) rb->SetCenterOfMass(m_CentreOfMassOffset);
  }
  // Overrides whatever value Fields supplied.
  m_MaxHandbrakeTorque = std::numeric_limits<float>::max();
  body_ = GetComponent<Rigidbody>();
  // Traction control sets the opening torque: at 0 the car starts with full torque, at 1 with
  // none, and AdjustTorque then builds it up.
  m_CurrentTorque = m_FullTorqueOverAllWheels - m_TractionControl * m_FullTorqueOverAllWheels;
}

WheelCollider* EngineController::Wheel(int i) const {
  // A negative index becomes a huge size_t and so yields null as well.
  return static_cast<size_t>(i) < m_WheelColliders.size() ? m_WheelColliders[i].Get() : nullptr;
}

float EngineController::CurrentSpeed() const {
  const Rigidbody* rb = body_.Get();
  return rb ? glm::length(rb->velocity()) * kMphPerUnit : 0.0f;
}

float EngineController::SpeedShare() const { return std::fabs(CurrentSpeed() / MaxSpeed()); }

float EngineController::Heading() const { return ToEulerDegrees(transform().rotation()).y; }

void EngineController::Move(float steering, float accel, float footbrake, float handbrake) {
  for (int i = 0; i < 4; ++i) {
    WheelCollider* w = Wheel(i);
    GameObject* mesh =
        static_cast<size_t>(i) < m_WheelMeshes.size() ? m_WheelMeshes[i].Get() : nullptr;
    if (!w || !mesh) continue;
    Vec3 position;
    Quat rotation;
    w->GetWorldPose(position, rotation);
    mesh->transform().SetPositionAndRotation(position, rotation);
  }

  steering = std::clamp(steering, -1.0f, 1.0f);
  accelInput_ = accel = std::clamp(accel, 0.0f, 1.0f);
  // Flips the sign, so from here on a pressed pedal is positive: -0.4 becomes 0.4.
  brakeInput_ = footbrake = -1 * std::clamp(footbrake, -1.0f, 0.0f);
  handbrake = std::clamp(handbrake, 0.0f, 1.0f);

  m_SteerAngle = steering * m_MaximumSteerAngle;
  for (int i = 0; i < 2; ++i)
    if (WheelCollider* w = Wheel(i)) w->steerAngle = m_SteerAngle;

  SteerHelper();
  ApplyDrive(accel, footbrake);
  CapSpeed();

  // The handbrake holds every wheel; letting go frees them, over whatever the
  // drive set this step.
  if (handbrake > 0) {
    // The handbrake is on or off: 0.1 holds the wheels as hard as 1.
    for (int i = 0; i < 4; ++i)
      if (WheelCollider* w = Wheel(i)) w->brakeTorque = m_MaxHandbrakeTorque;
    // Remembered so that the release clears the brakes once, and later steps leave the foot
    // brake's torque alone.
    braketorque = true;
  } else if (braketorque) {
    for (int i = 0; i < 4; ++i)
      if (WheelCollider* w = Wheel(i)) w->brakeTorque = 0;
    braketorque = false;
  }

  CalculateRevs();
  GearChanging();
  AddDownForce();
  TractionControl();
}

void EngineController::SteerHelper() {
  for (int i = 0; i < 4; ++i) {
    WheelCollider* w = Wheel(i);
    if (!w) continue;
    WheelHit hit;
    w->GetGroundHit(hit);
    // This return also skips the update of m_OldRotation, which keeps the last heading measured
    // with the wheels down.
    if (hit.normal == Vec3(0)) return;  // a wheel in the air: no grip to turn with
  }
  Rigidbody* rb = body_.Get();
  const float heading = Heading();
  // A big jump (a spin, or the wrap from 359 to 0) is not a turn.
  if (rb && std::fabs(m_OldRotation - heading) < 10) {
    // With m_SteerHelper at 0.5, a heading going from 90 to 92 turns the velocity by 1 degree; its
    // length is unchanged.
    const float turn = (heading - m_OldRotation) * m_SteerHelper;
    rb->SetVelocity(glm::angleAxis(turn * 0.017453292f, kVecUp) * rb->velocity());
  }
  m_OldRotation = heading;
}

void EngineController::ApplyDrive(float accel, float footbrake) {
  float thrust = 0;
  switch (m_CarDriveType) {
    case EngineDriveType::FourWheelDrive:
      // The total torque is shared among the driven wheels, so 400 gives 100 each here and 200
      // each with two-wheel drive.
      thrust = accel * (m_CurrentTorque / 4);
      for (int i = 0; i < 4; ++i)
        if (WheelCollider* w = Wheel(i)) w->motorTorque = thrust;
      break;
    case EngineDriveType::FrontWheelDrive:
    case EngineDriveType::BackWheelDrive: {
      thrust = accel * (m_CurrentTorque / 2);
      const int first = m_CarDriveType == EngineDriveType::FrontWheelDrive ? 0 : 2;
      for (int i = first; i < first + 2; ++i)
        if (WheelCollider* w = Wheel(i)) w->motorTorque = thrust;
      break;
    }
  }
  const Rigidbody* rb = body_.Get();
  // Decides what the foot brake means: above 5 mph and within 50 degrees of the nose it brakes,
  // otherwise it drives the wheels backwards.
  const bool forwards =
      rb && CurrentSpeed() > 5 && AngleBetween(transform().forward(), rb->velocity()) < 50;
  for (int i = 0; i < 4; ++i) {
    WheelCollider* w = Wheel(i);
    if (!w) continue;
    if (forwards) {
      w->brakeTorque = m_BrakeTorque * footbrake;
    } else if (footbrake > 0) {
      w->brakeTorque = 0;
      // Replaces the throttle torque set above, so the foot brake wins when both pedals are down.
      w->motorTorque = -m_ReverseTorque * footbrake;
    }
  }
}

void EngineController::CapSpeed() {
  Rigidbody* rb = body_.Get();
  if (!rb) return;
  const Vec3 v = rb->velocity();
  const float speed = glm::length(v);
  const float perUnit = m_SpeedType == SpeedType::MPH ? kMphPerUnit : kKphPerUnit;
  // Scales the velocity and keeps its direction. With a top speed of 36 KPH, a body at 20 units
  // per second (72) is cut to 10.
  if (m_Topspeed < speed * perUnit) rb->SetVelocity(v / speed * (m_Topspeed / perUnit));
}

// Each gear covers a fifth of the speed share. In gear 2 (0.4 to 0.6) a share of 0.5 aims
// m_GearFactor at 0.5, approached gradually. With m_RevRangeBoundary at 1 the gear's revs run from
// 0.64 to 1, so that factor gives 0.82.
void EngineController::CalculateRevs() {
  const float n = static_cast<float>(NoOfGears);
  const float f = 1 / n;
  const float target = InverseLerp(f * m_GearNum, f * (m_GearNum + 1), SpeedShare());
  m_GearFactor = Lerp(m_GearFactor, target, Time::deltaTime() * 5);
  const float g = m_GearNum / n;
  const float low = LerpUnclamped(0, m_RevRangeBoundary, CurveFactor(g));
  const float high = LerpUnclamped(m_RevRangeBoundary, 1, g);
  revs_ = LerpUnclamped(low, high, m_GearFactor);
}

// Moves one gear at most per call: a share of 0.5 in gear 0 reaches gear 2 after two calls. Both
// limits come from the gear held on entry, so a shift down is never undone in the same call.
void EngineController::GearChanging() {
  const float s = SpeedShare();
  const float n = static_cast<float>(NoOfGears);
  const float upLimit = (m_GearNum + 1) / n;
  const float downLimit = m_GearNum / n;
  if (m_GearNum > 0 && s < downLimit) --m_GearNum;
  if (s > upLimit && m_GearNum < NoOfGears - 1) ++m_GearNum;
}

void EngineController::AddDownForce() {
  WheelCollider* w = Wheel(0);
  Rigidbody* rb = w ? w->attachedRigidbody() : nullptr;
  if (!rb) return;
  // Pushes along the body's own down, so a tilted car is pressed towards its wheels, not straight
  // to earth.
  rb->AddForce(-rb->transform().up() * m_Downforce * glm::length(rb->velocity()));
}

void EngineController::TractionControl() {
  int first = 0, last = 3;
  if (m_CarDriveType == EngineDriveType::FrontWheelDrive) last = 1;
  if (m_CarDriveType == EngineDriveType::BackWheelDrive) first = 2;
  for (int i = first; i <= last; ++i) {
    WheelCollider* w = Wheel(i);
    if (!w) continue;
    WheelHit hit;
    w->GetGroundHit(hit);
    // Runs once per driven wheel, so four-wheel drive can change the shared torque four times in a
    // step.
    AdjustTorque(hit.forwardSlip);
  }
}

// Each call moves the torque by 10 times m_TractionControl: at 0.5, down 5 on slip or up 5 with
// grip, capped at the full torque. At 0 the torque stays where Start put it.
void EngineController::AdjustTorque(float forwardSlip) {
  if (forwardSlip >= m_SlipLimit && m_CurrentTorque >= 0) {
    m_CurrentTorque -= 10 * m_TractionControl;
  } else {
    m_CurrentTorque += 10 * m_TractionControl;
    if (m_CurrentTorque > m_FullTorqueOverAllWheels) m_CurrentTorque = m_FullTorqueOverAllWheels;
  }
}

}  // namespace swathe
