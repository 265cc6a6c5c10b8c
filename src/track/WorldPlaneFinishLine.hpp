// WorldPlaneFinishLine: on the streamer's finish segment it wins the race;
// on any other finish piece it is a checkpoint that restarts the cut counter.
// Fires once, for the player's vehicle only.
#pragma once

#include <vector>

#include "platform/scene/Component.hpp"

namespace swathe {

class ParticleSystem;

class WorldPlaneFinishLine : public Component {
 public:
  std::vector<Ref<ParticleSystem>> winEffects;
  bool isLevelFinish = false;
  bool isTrigger = false;

  void Fields(FieldVisitor& v) override;
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace swathe
