// The roadside scenery: one mesh per item, so an item is one draw and one
// object however many parts it shows. Items stand on the origin with y up; a
// ground patch under most of them lies on the track's slope (9.46 degrees,
// falling toward +z) in the colour of the land they belong to. Parts that turn
// (a water wheel, windmill sails) are meshes of their own, centred on their hub.
#pragma once

#include <array>

namespace swathe {

// Every scenery mesh name, for the templates and the tests.
inline constexpr std::array<const char*, 20> kSceneryMeshes = {
    "sceneryOak",        "sceneryPine",          "sceneryHayBales",      "sceneryBlossomTree",
    "sceneryBeehives",   "sceneryFlowerBed",     "sceneryPaddy",         "sceneryWaterWheelFrame",
    "sceneryWaterWheel", "sceneryStiltHut",      "sceneryPaddock",       "scenerySilo",
    "sceneryBlueTree",   "scenerySaguaro",       "sceneryRocks",         "sceneryBarrelCacti",
    "sceneryBarn",       "sceneryWindmillTower", "sceneryWindmillSails", "scenerySunflowers"};

// Registers them with the mesh library (once, at boot).
void RegisterSceneryMeshes();

}  // namespace swathe
