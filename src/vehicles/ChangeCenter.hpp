// ChangeCenter: keeps the centre of mass of the rigid body on its object at a
// marker node, every frame, so a template (or a tuning pass) shifts a
// vehicle's balance point by moving the marker. `tf` is a direct child of the
// body's object: its local position is a point in the body's own frame.
#pragma once

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class Rigidbody;

class ChangeCenter : public Component {
 public:
  Ref<GameObject> tf;

  void Fields(FieldVisitor& v) override { v("tf", tf); }
  void Awake() override;
  void Update() override;

 private:
  Ref<Rigidbody> body_;
};

}  // namespace swathe
