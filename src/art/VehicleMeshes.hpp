// The wheeled car's own mesh: a wheel (tyre, tread, rim and spokes, so its
// spin shows) turning about the x axis, one unit across and 0.3 wide. Vertex
// colours are the look; a renderer's colour multiplies them.
#pragma once

namespace swathe {

// Registers "wheel" with the mesh library (once, at boot).
void RegisterVehicleMeshes();

}  // namespace swathe
