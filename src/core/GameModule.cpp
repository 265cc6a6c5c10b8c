#include "core/GameModule.hpp"

namespace swathe {

void RegisterGameComponents() {}

}  // namespace swathe
