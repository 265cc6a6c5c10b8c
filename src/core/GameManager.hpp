// GameManager: the spine of the game. Starts the application, owns the race
// state and the three race counters, resets the world between races, makes
// the player's vehicle, starts and ends races and throttles haptic pulses.
#pragma once

#include <functional>

#include "core/GameTypes.hpp"
#include "core/TrovelGameManager.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/ManagerRef.hpp"
#include "track/TrackCode.hpp"

namespace swathe {

class BlackFade;
class EndPanel;
class GamePanel;
class MenuPanel;
class PlayerController;
class SettingPanel;

class GameManager : public TrovelGameManager {
 public:
  static ManagerRef<GameManager> Instance;
  static float debugCutterSpeed;
  static float debugShockSpeed;
  // Set by the settings' tuning buttons: from then on every race starts with
  // DebugChanges, so the tuned values are what the labels say. Untouched, the
  // vehicles' own speeds and the launch vibration interval stay.
  static bool debugTuned;

  GameType mGameType = GameType::TypeGrass;
  Ref<PlayerController> mPlayer;
  Ref<GameObject> mEffectTrans;  // parent of crop-cut effects
  Ref<MenuPanel> menuPanel;
  Ref<GamePanel> gamePanel;
  Ref<EndPanel> endPanel;
  Ref<SettingPanel> settingPanel;
  // The cutter collection; any panel (BasePanel) on this object. Optional.
  Ref<GameObject> knivesPanel;
  TemplateOf<BlackFade> mBlackFade;  // the loading fader, made when the scene has none
  Ref<GameObject> bloodUITrans;      // parent of vehicle nameplates
  // Seconds of game time a race may run: a race that has not ended by then
  // (bad data, a vehicle that can reach neither a finish nor a fence) is lost.
  float raceTimeLimit = 300;
  // The track of the race being set up or run, and the one the next reset
  // lays instead of a fresh track (a --track code, "race this track again").
  TrackId track;
  std::optional<TrackId> nextTrack;
  bool CanTouch = false;
  bool isLoaded = false;
  bool isTouching = false;

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Race counters: each setter stores the value and shows it on the HUD.
  int mCutGrassCount() const { return _grassCount; }
  void SetCutGrassCount(int value);
  int mLevelCheckNum() const { return _levelCheckNum; }
  void SetLevelCheckNum(int value);
  int mLevelScore() const { return _score; }
  void SetLevelScore(int value);

  void GameReset();  // also forgets lastResult and cancels a pending GameOver
  // Runs first in every GameReset, before anything of the next race is made:
  // where live data reload (--watch) puts edited data into use. Empty: nothing.
  static std::function<void(Scene&)> resetHook;
  void StartNewGame();
  // A race ends once: the first call after a reset or a start decides the
  // result; later calls (a second finish line, a fence the vehicle rolls into
  // behind the end panel) change nothing.
  void GamePreOver(bool success);
  // Shows the end panel once per race; a second call before the next reset
  // does nothing, so the level rules are applied once.
  void GameOver(bool success);
  void SwitchPlayer();
  void InitWorld();
  std::string trackCode() const { return EncodeTrack(track); }
  void InitPlayer();
  void ObjectPoolerLoadSuccess();
  void HandheldVibrate(int vibrate);
  void DebugChanges();

  // For tests: the game time of the last accepted haptic request.
  double timeLastVibrateFinished() const { return TimeLastVibrateFinished; }
  float minTimeToAllowNewVibrate() const { return MinTimeToAllowNewVibrate; }
  // Result of the last GameOver: -1 none since the last reset, 0 lost, 1 won.
  int lastResult() const { return lastResult_; }
  // The loading cover ("BlackFade"), found once: a walk of the scene by name
  // passes every object of the track before it gets there.
  BlackFade* FindFader() const;

 private:
  void DestroyPlayer();
  void ChooseTrack();
  mutable Ref<BlackFade> fader_;

  int _levelCheckNum = 0;
  int _grassCount = 0;
  int _score = 0;
  float MinTimeToAllowNewVibrate = 0.075f;
  double TimeLastVibrateFinished = 0;
  int lastResult_ = -1;
  double raceStartTime_ = 0;  // game time of the last StartNewGame
  bool raceEnding_ = false;   // GamePreOver has decided this race
  // Counts resets and starts; a GameOver scheduled in an earlier one is stale.
  unsigned raceSerial_ = 0;
};

}  // namespace swathe
