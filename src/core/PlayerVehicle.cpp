/*
 * Settles the vehicle choice from two layers: an in-memory override, which wins while it is set,
 * and an integer in the main store, read again on each call without one.
 */
#include "core/PlayerVehicle.hpp"

#include "platform/store/Store.hpp"

namespace swathe {
namespace {

constexpr const char* kKey = "PlayerVehicle";
std::optional<PlayerVehicle> override_;

}  // namespace

std::optional<PlayerVehicle> PlayerVehicleFromName(std::string_view name) {
  if (name == "cutter") return PlayerVehicle::Cutter;
  if (name == "wheeled") return PlayerVehicle::Wheeled;
  return std::nullopt;
}

const char* PlayerVehicleName(PlayerVehicle vehicle) {
  return vehicle == PlayerVehicle::Wheeled ? "wheeled" : "cutter";
}

PlayerVehicle CurrentPlayerVehicle() {
  if (override_) return *override_;
  // Anything but 1 (an old or a hand-edited store) is the cutter.
  return Store::Main().GetInt(kKey, 0) == 1 ? PlayerVehicle::Wheeled : PlayerVehicle::Cutter;
}

void SetPlayerVehicleOverride(std::optional<PlayerVehicle> vehicle) { override_ = vehicle; }

void StorePlayerVehicle(PlayerVehicle vehicle) {
  // Dropped first, or a choice from the command line would go on hiding the new pick for this run.
  override_.reset();
  Store& store = Store::Main();
  store.SetInt(kKey, static_cast<int>(vehicle));
  store.Save();
}

}  // namespace swathe
