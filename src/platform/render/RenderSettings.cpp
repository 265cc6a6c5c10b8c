// RenderSettings component and the default look.
#include "platform/render/RenderSettings.hpp"

#include "platform/render/RenderWorld.hpp"

namespace swathe {

// Offers the scene's look to the renderer through the settings list in RenderWorld. OnEnable joins
// the list and OnDisable leaves it; the destructor leaves it as well, so no dead pointer stays
// behind, and removing an object that already left does nothing.
RenderSettings::~RenderSettings() { RenderWorld::Remove(RenderWorld::Get().settings, this); }

void RenderSettings::Fields(FieldVisitor& v) {
  Component::Fields(v);
  v("lightDirection", look.lightDirection);
  v("lightColor", look.lightColor);
  v("lightIntensity", look.lightIntensity);
  v("ambientSky", look.ambientSky);
  v("ambientGround", look.ambientGround);
  v("skyTop", look.skyTop);
  v("skyHorizon", look.skyHorizon);
  v("skyBottom", look.skyBottom);
  v("fog", look.fog);
  v("fogStart", look.fogStart);
  v("fogEnd", look.fogEnd);
  v("shadowOpacity", look.shadowOpacity);
}

void RenderSettings::OnEnable() { RenderWorld::Add(RenderWorld::Get().settings, this); }
void RenderSettings::OnDisable() { RenderWorld::Remove(RenderWorld::Get().settings, this); }

const RenderLook& RenderSettings::Current() {
  // Static because callers receive a reference, which must outlive this call.
  static const RenderLook defaults;
  for (RenderSettings* s : RenderWorld::Get().settings)
    if (s->isActiveAndEnabled()) return s->look;
  return defaults;
}

}  // namespace swathe
