// CutterBody: the cutter's gears and how they come loose in a crash. The
// crash sequences of the player and of the opponents call SetCarCutOver on
// the vehicle's CutterBody; this is the one place the gears are thrown.
#pragma once

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class CutterBody : public Component {
 public:
  Ref<GameObject> gears;  // a box collider and a rigid body
  bool isDamage = false;  // the gears have been knocked loose

  void Fields(FieldVisitor& v) override { v("gears", gears); }
  void Start() override;

  // Knocks the gears loose: their box turns solid, their body falls and takes
  // a random throw (sideways -2 to 1, up 1, back 1.2, times 50 to 119) for one
  // physics step. Each call throws them again.
  void SetCarCutOver();
};

}  // namespace swathe
