// RotateSelf: spins its object about one of its own axes by a fixed angle every
// frame (2 degrees a frame is 120 degrees a second at 60 frames a second). With
// several axes set, the first of x, y, z wins.
#pragma once

#include "platform/scene/Component.hpp"

namespace swathe {

class RotateSelf : public Component {
 public:
  bool rotateY = true;
  bool rotateX = false;
  bool rotateZ = false;
  float rotateSpeed = 2;  // degrees per frame

  void Fields(FieldVisitor& v) override {
    v("rotateY", rotateY);
    v("rotateX", rotateX);
    v("rotateZ", rotateZ);
    v("rotateSpeed", rotateSpeed);
  }
  void Update() override;
};

}  // namespace swathe
