#include "core/TrovelGameManager.hpp"

namespace swathe {

bool TrovelGameManager::SoundOff = false;
bool TrovelGameManager::BatterySave = false;
bool TrovelGameManager::Vibrate = true;

}  // namespace swathe
