// DestorySelf: destroys its object `lifeTime` seconds of game time after its
// first frame. For short-lived effects that are made, play once and go.
#pragma once

#include <string>

#include "platform/scene/Component.hpp"

namespace swathe {

class DestorySelf : public Component {
 public:
  float lifeTime = 0;  // seconds of scaled game time

  void Fields(FieldVisitor& v) override { v("lifeTime", lifeTime); }
  std::string CheckData() const override;
  void Start() override;
};

}  // namespace swathe
