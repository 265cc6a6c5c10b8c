// Which vehicle the player drives: the cutter (the game's own) or the wheeled
// car. The choice is a setting kept in the store under "PlayerVehicle" (0 the
// cutter, 1 the car); a run started with `--vehicle` uses that one instead
// until the player picks again in the settings. It takes effect when the next
// vehicle is made (the next reset).
#pragma once

#include <optional>
#include <string_view>

namespace swathe {

enum class PlayerVehicle { Cutter = 0, Wheeled = 1 };

// "cutter" or "wheeled"; nullopt for any other name.
std::optional<PlayerVehicle> PlayerVehicleFromName(std::string_view name);
const char* PlayerVehicleName(PlayerVehicle vehicle);

// The run's choice: the override when there is one, else the stored setting.
PlayerVehicle CurrentPlayerVehicle();
// For this run only (the command line); nullopt goes back to the setting.
void SetPlayerVehicleOverride(std::optional<PlayerVehicle> vehicle);
// The player's pick: stored and saved at once, and it replaces any override.
void StorePlayerVehicle(PlayerVehicle vehicle);

}  // namespace swathe
