// Registers every game component type with the engine, so scene and template
// files can name them.
#pragma once

namespace swathe {

void RegisterGameComponents();

}  // namespace swathe
