// The game's composition root: registers every game component type and button
// handler with the engine, so scene and template files can name them. New
// components are added here (and their art in art/GameArt.cpp).
#pragma once

namespace swathe {

void RegisterGameComponents();

}  // namespace swathe
