/*
 * Turns away a negative, infinite or NaN lifetime, and hands the delayed destruction to the scene
 * at Start.
 */
#include "track/DestorySelf.hpp"

#include <cmath>

#include "platform/scene/Scene.hpp"

namespace swathe {

std::string DestorySelf::CheckData() const {
  if (!std::isfinite(lifeTime) || lifeTime < 0) return "lifeTime must be 0 or more seconds";
  return {};
}

void DestorySelf::Start() { scene().Destroy(gameObject(), lifeTime); }

}  // namespace swathe
