#include "track/RotateSelf.hpp"

#include "platform/scene/GameObject.hpp"

namespace swathe {

void RotateSelf::Update() {
  Vec3 axis(0);
  if (rotateX) {
    axis = Vec3(1, 0, 0);
  } else if (rotateY) {
    axis = Vec3(0, 1, 0);
  } else if (rotateZ) {
    axis = Vec3(0, 0, 1);
  } else {
    return;
  }
  // About the object's own axis: the turn goes after its current rotation.
  const Quat step = glm::angleAxis(glm::radians(rotateSpeed), axis);
  transform().SetLocalRotation(glm::normalize(transform().localRotation() * step));
}

}  // namespace swathe
