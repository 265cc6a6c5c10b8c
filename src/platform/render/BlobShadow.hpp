// BlobShadow: a soft dark disc on the ground below an object (vehicles). The
// renderer finds the ground with its ground probe when one is set (a physics
// raycast); without one the disc lies `groundOffset` below the object, on the
// object's own base plane, which is right for a vehicle resting on the track.
#pragma once

#include "platform/scene/Component.hpp"

namespace swathe {

class BlobShadow : public Component {
 public:
  float radius = 1.5f;
  float opacity = 1.0f;    // scaled by the render settings' shadowOpacity
  float groundOffset = 0;  // object origin to the ground, without a probe
  float maxHeight = 12;    // above this the shadow has faded out
  Vec3 offset{0, 0, 0};    // centre offset in the object's axes

  BlobShadow() = default;
  BlobShadow(const BlobShadow& other) = default;
  ~BlobShadow() override;

  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace swathe
