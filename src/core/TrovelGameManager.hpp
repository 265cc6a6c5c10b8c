// TrovelGameManager: base of the game manager. Holds the race state and the
// settings flags that the progress store loads at start.
#pragma once

#include "core/GameTypes.hpp"
#include "platform/scene/Component.hpp"

namespace swathe {

class TrovelGameManager : public Component {
 public:
  static bool SoundOff;     // when true the global audio volume is 0
  static bool BatterySave;  // loaded, not used by the race
  static bool Vibrate;      // haptic pulses allowed

  E_GameState mGameState = E_GameState::ReadyGame;
};

}  // namespace swathe
