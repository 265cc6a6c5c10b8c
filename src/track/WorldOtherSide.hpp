// WorldOtherSide: one roadside item. Once the player is more than 10 units past
// it, it asks to be destroyed 0.1 s later.
#pragma once

#include "platform/scene/Component.hpp"

namespace swathe {

class WorldOtherSide : public Component {
 public:
  // How far the player has to be past an item, and how long it stays after.
  static constexpr float kPassedBy = 10;
  static constexpr float kLinger = 0.1f;

  void FixedUpdate() override;
};

}  // namespace swathe
