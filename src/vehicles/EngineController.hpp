// EngineController: a four-wheel car on wheel colliders. Move turns steering,
// throttle, foot brake and handbrake into steer angles and motor and brake
// torques; it also keeps the body under its top speed, presses it down with
// downforce that grows with speed, turns its velocity with its heading (steer
// help), cuts torque while the driven wheels slip (traction control) and
// works out a gear and an engine-revs value for the sound.
//
// Wheels 0 and 1 are the steered front wheels, 2 and 3 the rear ones; the
// meshes follow the same order. Whatever drives the car calls Move once per
// physics step (WheeledDriver for the player's car). Speeds: CurrentSpeed is
// always miles per hour; m_Topspeed and MaxSpeed are in m_SpeedType units.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "platform/base/Math.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/physics/WheelCollider.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

enum class EngineDriveType { FrontWheelDrive = 0, BackWheelDrive = 1, FourWheelDrive = 2 };
template <>
struct EnumNames<EngineDriveType> {
  static constexpr const char* names[] = {"FrontWheelDrive", "BackWheelDrive", "FourWheelDrive"};
};

enum class SpeedType { MPH = 0, KPH = 1 };
template <>
struct EnumNames<SpeedType> {
  static constexpr const char* names[] = {"MPH", "KPH"};
};

class EngineController : public Component {
 public:
  static constexpr int NoOfGears = 5;
  static constexpr float kMphPerUnit = 2.2369363f;  // miles per hour in one unit per second
  static constexpr float kKphPerUnit = 3.6f;

  // Settings.
  EngineDriveType m_CarDriveType = EngineDriveType::FourWheelDrive;
  std::vector<Ref<WheelCollider>> m_WheelColliders = std::vector<Ref<WheelCollider>>(4);
  std::vector<Ref<GameObject>> m_WheelMeshes = std::vector<Ref<GameObject>>(4);
  Vec3 m_CentreOfMassOffset{0, 0, 0};
  float m_MaximumSteerAngle = 0;
  float m_SteerHelper = 0;
  float m_TractionControl = 0;
  float m_FullTorqueOverAllWheels = 0;
  float m_ReverseTorque = 0;
  float m_MaxHandbrakeTorque = 0;  // the largest float from set-up on
  float m_Downforce = 100;
  SpeedType m_SpeedType = SpeedType::MPH;
  float m_Topspeed = 200;
  float m_RevRangeBoundary = 1;
  float m_SlipLimit = 0;
  float m_BrakeTorque = 0;

  // State.
  float m_SteerAngle = 0;
  int m_GearNum = 0;
  float m_GearFactor = 0;
  float m_OldRotation = 0;
  float m_CurrentTorque = 0;
  bool braketorque = false;

  void Fields(FieldVisitor& v) override;
  std::string CheckData() const override;
  void Start() override;

  // One control step: steering -1..1, accel 0..1, footbrake -1..0 (pressed
  // is negative), handbrake 0..1; out-of-range values are clamped.
  void Move(float steering, float accel, float footbrake, float handbrake);

  bool Skidding() const { return false; }
  float BrakeInput() const { return brakeInput_; }
  float CurrentSteerAngle() const { return m_SteerAngle; }
  float CurrentSpeed() const;
  float MaxSpeed() const { return m_Topspeed; }
  float Revs() const { return revs_; }
  float AccelInput() const { return accelInput_; }
  Rigidbody* body() const { return body_.Get(); }

 private:
  WheelCollider* Wheel(int i) const;
  float Heading() const;
  void SteerHelper();
  void ApplyDrive(float accel, float footbrake);
  void CapSpeed();
  void CalculateRevs();
  void GearChanging();
  void AddDownForce();
  void TractionControl();
  void AdjustTorque(float forwardSlip);
  // |CurrentSpeed / MaxSpeed|, the quotient gears and revs read.
  float SpeedShare() const;

  Ref<Rigidbody> body_;
  float brakeInput_ = 0;
  float accelInput_ = 0;
  float revs_ = 0;
};

}  // namespace swathe
