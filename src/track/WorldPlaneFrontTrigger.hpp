// WorldPlaneFrontTrigger: at a segment's entry edge, hands the segment's gear
// count to the player's vehicle and, 0.1 s later, sets the touch flag.
#pragma once

#include "platform/scene/Component.hpp"

namespace swathe {

class WorldPlaneFrontTrigger : public Component {
 public:
  bool isTrigger = false;
  int gearCount = 5;
  bool canTouch = true;

  void SetupPlaneData(int count, bool touch) {
    gearCount = count;
    canTouch = touch;
  }
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace swathe
