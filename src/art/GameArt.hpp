// The game's art: the meshes and sprites the engine draws, made in code and
// registered with the engine's libraries at boot. New crops, vehicles, scenery
// and pictures are added here, never in the engine.
#pragma once

namespace swathe {

// Registers every mesh and sprite of the game; once per process, before the
// first renderer starts (calling it again does nothing).
void RegisterGameArt();

}  // namespace swathe
