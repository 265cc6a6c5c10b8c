// RenderSettings: the light, ambient, fog and sky of the scene, placed on one
// scene object. Without one the defaults below are used: a warm sun from the
// upper left behind the camera, a saturated blue sky and fog that starts a
// couple of track segments ahead.
#pragma once

#include "platform/scene/Component.hpp"

namespace swathe {

struct RenderLook {
  Vec3 lightDirection{0.45f, -1.0f, 0.6f};  // the way the light travels (world)
  Color lightColor{1.0f, 0.95f, 0.85f, 1};
  float lightIntensity = 0.68f;
  Color ambientSky{0.50f, 0.56f, 0.70f, 1};     // light from above
  Color ambientGround{0.36f, 0.32f, 0.26f, 1};  // light bounced from below
  Color skyTop{0.22f, 0.52f, 0.95f, 1};
  Color skyHorizon{0.72f, 0.88f, 1.0f, 1};
  Color skyBottom{0.62f, 0.80f, 0.92f, 1};
  bool fog = true;
  float fogStart = 70;
  float fogEnd = 260;
  float shadowOpacity = 0.45f;  // multiplies every blob shadow's own opacity
};

class RenderSettings : public Component {
 public:
  RenderLook look;

  RenderSettings() = default;
  RenderSettings(const RenderSettings& other) = default;
  ~RenderSettings() override;

  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

  // The look of the first enabled settings object, or the defaults.
  static const RenderLook& Current();
};

}  // namespace swathe
