/*
 * Runs the crop, scenery, vehicle and sprite registrations in turn; a function-local static makes
 * later calls skip them all.
 */
#include "art/GameArt.hpp"

#include "art/CropMeshes.hpp"
#include "art/GameSprites.hpp"
#include "art/SceneryMeshes.hpp"
#include "art/VehicleMeshes.hpp"

namespace swathe {

void RegisterGameArt() {
  static const bool registered = [] {
    RegisterCropMeshes();
    RegisterSceneryMeshes();
    RegisterVehicleMeshes();
    RegisterGameSprites();
    return true;
  }();
  (void)registered;
}

}  // namespace swathe
