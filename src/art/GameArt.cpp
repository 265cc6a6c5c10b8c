#include "art/GameArt.hpp"

#include "art/CropMeshes.hpp"
#include "art/GameSprites.hpp"

namespace swathe {

void RegisterGameArt() {
  static const bool registered = [] {
    RegisterCropMeshes();
    RegisterGameSprites();
    return true;
  }();
  (void)registered;
}

}  // namespace swathe
