// TrovelGameManager: base of the game manager. Holds the race state and the
// settings flags that the progress store loads at start, and the reward
// timers: a once-a-day gift check and the time since the last free spin,
// measured on a clock that changing the device clock does not move.
//
// The race itself calls none of the reward timers; they persist under
// "GetDailyGiftDay" (a short date of the current locale), "LastFreeSpinDate"
// (a UTC file time as decimal text) and "TotalSpinsCount" (decimal text).
#pragma once

#include <string>

#include "core/GameTypes.hpp"
#include "platform/scene/Component.hpp"
#include "platform/services/Clock.hpp"

namespace swathe {

class TrovelGameManager : public Component {
 public:
  static bool SoundOff;     // when true the global audio volume is 0
  static bool BatterySave;  // loaded, not used by the race
  static bool Vibrate;      // haptic pulses allowed

  static int mGachaGold;             // read by nothing yet
  static int GameTimes;              // read by nothing yet
  static int GameAdsTimes;           // read by nothing yet
  static float MinTimeToAllowNewAd;  // seconds between two ads; read by nothing yet

  // Elapsed time shown when the stored spin date is damaged: just under six hours.
  static constexpr TimeSpan kDamagedSpinDateElapsed = std::chrono::minutes(359);

  E_GameState mGameState = E_GameState::ReadyGame;

  static float TimeLastAdFinished() { return _timeLastAdFinished; }
  static void SetTimeLastAdFinished(float value) { _timeLastAdFinished = value; }

  // Whether a daily gift is due. Only the first call on an instance can say
  // yes; it compares the device's local date with the stored gift day.
  bool CheckDailyGift();
  // Time since the last free spin on the tamper-resistant clock; the first
  // call ever records a spin now and answers zero.
  TimeSpan GetTimeToLastSpin();
  // Records a free spin now and counts it.
  void SetLastFreeSpinDateAsNow();
  // `t` unless the clock went back more than a second since the recorded
  // spin: then the spin is moved to now and the answer is zero.
  TimeSpan ClampTimeSpan(TimeSpan t);
  // Now in UTC from the tamper-resistant clock, else from the device clock.
  UtcTime getNowTime() const;

 private:
  void StoreSpinDate(UtcTime when);

  static float _timeLastAdFinished;
  bool showDailyLogin = false;
  std::string lastFreeSpinDate = "NULLDATE";  // "NULLDATE": not read from the store yet
};

}  // namespace swathe
