// Joints: hold the rigid body on their object to another body, at an anchor,
// within limits; bridged to Bullet constraints by the scene's PhysicsWorld.
//
//   CharacterJoint  a ball joint whose `axis` may swing within a cone of
//                   `swingLimit` degrees and twist about itself by up to
//                   `twistLimit` degrees either way (shoulders, hips, necks)
//   HingeJoint      turns about `axis` only, from `lowerLimit` to `upperLimit`
//                   degrees (knees, elbows)
//
// `anchor` and `axis` are in the object's own frame (anchor before scale, like
// a collider's centre). The limits are measured from the pose the two bodies
// hold when the joint takes hold: a joint takes hold when both bodies are in
// the world and at least one of them is dynamic, and takes hold afresh each
// time either body is rebuilt (turned kinematic or dynamic, given a new mass
// or centre of mass). Two kinematic bodies have no joint between them.
// The two bodies of a joint do not collide with each other. A joint ends when
// it, its object or the connected body is disabled or destroyed.
#pragma once

#include "platform/base/Math.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/Handle.hpp"

namespace swathe {

class Rigidbody;

namespace physics_detail {
struct JointState;
}

class Joint : public Component {
 public:
  Joint() = default;
  Joint(const Joint& other)
      : Component(other),
        connectedBody(other.connectedBody),
        anchor(other.anchor),
        axis(other.axis) {}
  ~Joint() override;

  Ref<Rigidbody> connectedBody;
  Vec3 anchor{0, 0, 0};
  Vec3 axis{1, 0, 0};

  void Fields(FieldVisitor& v) override {
    v("connectedBody", connectedBody);
    v("anchor", anchor);
    v("axis", axis);
  }
  void OnEnable() override;
  void OnDisable() override;

  // True while the joint holds its two bodies in the physics step.
  bool holding() const;

 private:
  friend class PhysicsWorld;
  physics_detail::JointState* state_ = nullptr;
};

class CharacterJoint : public Joint {
 public:
  float swingLimit = 45;  // degrees of cone half-angle
  float twistLimit = 20;  // degrees either way
  void Fields(FieldVisitor& v) override {
    Joint::Fields(v);
    v("swingLimit", swingLimit);
    v("twistLimit", twistLimit);
  }
};

class HingeJoint : public Joint {
 public:
  float lowerLimit = -45;  // degrees
  float upperLimit = 45;
  void Fields(FieldVisitor& v) override {
    Joint::Fields(v);
    v("lowerLimit", lowerLimit);
    v("upperLimit", upperLimit);
  }
};

}  // namespace swathe
