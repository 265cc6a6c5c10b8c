/*
 * Drives the game from loading through one race after another. Awake puts up the loading cover and
 * registers a callback; once the pools are loaded it calls GameReset, which builds the track, the
 * player and the opponents and leaves the game ready. StartNewGame sets the vehicles going,
 * GamePreOver fixes the result, and GameOver shows it after a short delay. raceEnding_,
 * raceSerial_ and lastResult_ together make sure that a race ends once and that a late end cannot
 * reach the next one.
 */
#include "core/GameManager.hpp"

#include "camera/CameraManager.hpp"
#include "core/DataManager.hpp"
#include "core/ObjectPooler.hpp"
#include "core/PrefabManager.hpp"
#include "platform/base/Log.hpp"
#include "platform/base/Random.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "platform/scene/Time.hpp"
#include "platform/services/Haptics.hpp"
#include "services/SDKManager.hpp"
#include "track/PlaneManager.hpp"
#include "track/SideObjectManager.hpp"
#include "ui/BlackFade.hpp"
#include "ui/EndPanel.hpp"
#include "ui/GamePanel.hpp"
#include "ui/MenuPanel.hpp"
#include "ui/SettingPanel.hpp"
#include "ui/UIManager.hpp"
#include "vehicles/AIController.hpp"
#include "vehicles/PlayerAIManager.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {

void GameManager::Fields(FieldVisitor& v) {
  v("mEffectTrans", mEffectTrans);
  v("menuPanel", menuPanel);
  v("gamePanel", gamePanel);
  v("endPanel", endPanel);
  v("settingPanel", settingPanel);
  v("knivesPanel", knivesPanel);
  v("mBlackFade", mBlackFade);
  v("bloodUITrans", bloodUITrans);
  v("raceTimeLimit", raceTimeLimit, FieldRange{10, 3600});
}

ManagerRef<GameManager> GameManager::Instance;
float GameManager::debugCutterSpeed = 6;
float GameManager::debugShockSpeed = 0.1f;
bool GameManager::debugTuned = false;

void GameManager::Awake() {
  Instance = this;
  Time::SetTargetFrameRate(60);
  Time::SetVSyncCount(0);
  isLoaded = false;
  // Looks the manager up through Instance when the pools are done instead of capturing this one,
  // so a manager that has taken over in the meantime gets the call.
  ObjectPooler::LoadAsnyPoolCallback = [] {
    if (Instance) Instance->ObjectPoolerLoadSuccess();
  };
  // The name has to be set on the new object because FindFader searches by it; without the name
  // GameReset would not find the cover and could not fade it out.
  if (!scene().Find("BlackFade")) {
    if (BlackFade* fader = Instantiate(scene(), mBlackFade)) {
      fader->gameObject()->SetName("BlackFade");
      fader->ShowLoading();
    }
  }
  Log::Info("--------StartLoadingGame---------");
  if (SDKManager* sdk = SDKManager::Instance()) sdk->InitSDK();
}

// Counts as a pulse just finished, so the first request also has to wait out the minimum gap.
void GameManager::Start() { TimeLastVibrateFinished = Time::timeAsDouble(); }

// Only a running race is timed. One started at 12 s with a limit of 300 is lost in the first
// update at 312 s or later.
void GameManager::Update() {
  if (mGameState != E_GameState::RunGame || raceEnding_) return;
  if (Time::timeAsDouble() - raceStartTime_ < raceTimeLimit) return;
  Log::Info("-----RaceTimeLimit----");  // neither a finish nor a crash ended it: lost
  GamePreOver(false);
}

void GameManager::OnDestroy() {
  // The pools' callback reaches the manager through Instance; a newer manager
  // that took over keeps its own.
  if (Instance.Get() == this) ObjectPooler::LoadAsnyPoolCallback = nullptr;
}

void GameManager::SetCutGrassCount(int value) {
  _grassCount = value;
  if (GamePanel* p = gamePanel.Get()) p->UpdateCheckPointProgress(static_cast<float>(value));
}

void GameManager::SetLevelCheckNum(int value) {
  _levelCheckNum = value;
  if (GamePanel* p = gamePanel.Get()) p->UpdateCheckPointTags(value);
}

void GameManager::SetLevelScore(int value) {
  _score = value;
  if (GamePanel* p = gamePanel.Get()) p->UpdateScore(value);
}

// The remembered cover is used only while it is active and still has its name; otherwise the scene
// is searched again and the result, which may be null, replaces it.
BlackFade* GameManager::FindFader() const {
  if (BlackFade* f = fader_.Get();
      f && f->gameObject()->activeInHierarchy() && f->gameObject()->name() == "BlackFade")
    return f;
  GameObject* g = scene().Find("BlackFade");
  fader_ = Ref<BlackFade>(g ? g->GetComponent<BlackFade>() : nullptr);
  return fader_.Get();
}

void GameManager::ObjectPoolerLoadSuccess() {
  GameReset();
  Log::Info("=====ObjectPoolerLoadSuccess======");
}

std::function<void(Scene&)> GameManager::resetHook;

// Raising the serial early makes any pending GameOver stale before the new race is built. The
// track comes before the vehicles, and the cover starts to fade last, when everything behind it is
// in place.
void GameManager::GameReset() {
  if (resetHook) resetHook(scene());
  mGameState = E_GameState::ReadyGame;
  lastResult_ = -1;
  raceEnding_ = false;
  ++raceSerial_;
  SetCutGrassCount(0);
  SetLevelCheckNum(0);
  SetLevelScore(0);
  if (PlaneManager::Instance) PlaneManager::Instance->ResetPlane();
  if (CameraManager* rig = CameraManager::instance.Get()) rig->SwitchToGame(true);
  if (SideObjectManager::Instance) SideObjectManager::Instance->ResetItems();
  InitWorld();
  InitPlayer();
  if (PlayerAIManager::Instance) PlayerAIManager::Instance->InitAIPlayer();
  if (MenuPanel* p = menuPanel.Get()) p->Show(false);
  isLoaded = true;
  if (BlackFade* fader = FindFader()) {
    fader->fade = true;
    fader->alphaTarget = 0;
  }
}

// A requested track is used once: clearing nextTrack lets the following reset choose freely again.
void GameManager::ChooseTrack() {
  if (nextTrack) {
    track = *nextTrack;
    nextTrack.reset();
    return;
  }
  const int level = DataManager::PlayerLevel();
  // Levels 1 to 6 go through the kinds in order, level 1 giving 0 (TypeGrass) and level 6 giving 5
  // (TypeSunflower). Above that the kind is drawn; wrapping the draw by six makes the first kinds
  // slightly more likely.
  const int kind = level > 6 ? Random::Range(0, 20) % 6 : (level - 1) % 6;
  track.kind = static_cast<GameType>(kind);
  track.seed = Random::NextU32() % TrackId::kTrackSeeds;
  track.opening = !PlaneManager::Instance || PlaneManager::Instance->OpeningNext();
}

// The track's kind, seed and opening must be settled first, and both random streams started before
// StartPlane, or the same track code would no longer give the same track.
void GameManager::InitWorld() {
  ChooseTrack();
  mGameType = track.kind;
  if (PlaneManager::Instance) PlaneManager::Instance->StartOpening(track.opening);
  // The track draws from its own stream from here on: the same code, the same track.
  SeedTrackRandom(track);
  // The roadside too: its own stream from the track, so one code, one scenery.
  if (SideObjectManager::Instance) SideObjectManager::Instance->StartScenery(track);
  if (PlaneManager::Instance) PlaneManager::Instance->StartPlane();
}

// The vehicle's UIManager is told to remove itself while the vehicle can still be reached. mPlayer
// is cleared here so that it stays empty if no new vehicle can be made.
void GameManager::DestroyPlayer() {
  if (PlayerController* p = mPlayer.Get()) {
    if (UIManager* ui = p->GetComponent<UIManager>()) ui->DestroySelf();
    scene().Destroy(p->gameObject());
  }
  mPlayer = nullptr;
}

void GameManager::InitPlayer() {
  DestroyPlayer();
  if (PrefabManager::Instance) mPlayer = PrefabManager::Instance->GetPlayerCutterPrefab();
  if (PlayerController* p = mPlayer.Get()) {
    p->gameObject()->SetParent(gameObject(), true);
    p->transform().SetLocalScale(Vec3(1));
  }
  Log::Info("====InitPlayer====");
}

// Swaps the vehicle without touching the race state or the counters. The position must be read
// before the old vehicle goes; with no old vehicle the new one stands at the origin.
void GameManager::SwitchPlayer() {
  Vec3 position(0);
  if (PlayerController* p = mPlayer.Get()) position = p->transform().position();
  DestroyPlayer();
  if (PrefabManager::Instance) mPlayer = PrefabManager::Instance->GetPlayerCutterPrefab();
  if (PlayerController* p = mPlayer.Get()) {
    p->gameObject()->SetParent(gameObject(), true);
    p->transform().SetLocalScale(Vec3(1));
    p->transform().SetPosition(position);
  }
}

void GameManager::StartNewGame() {
  if (GamePanel* p = gamePanel.Get()) p->Show(false);
  mGameState = E_GameState::RunGame;
  // The time limit counts from here, so time spent waiting in the ready state costs nothing.
  raceStartTime_ = Time::timeAsDouble();
  raceEnding_ = false;
  ++raceSerial_;
  SetCutGrassCount(0);
  SetLevelCheckNum(0);
  SetLevelScore(0);
  // The settings' tuning values take effect from the race they start.
  if (debugTuned) DebugChanges();
  if (PlayerController* p = mPlayer.Get()) p->StartRun();
  if (PlayerAIManager* roster = PlayerAIManager::Instance.Get()) {
    // Index by index: a start may add to the list.
    for (size_t i = 0; i < roster->playerAIs.size(); ++i)
      if (AIController* ai = roster->playerAIs[i].Get()) ai->StartRunAI();
  }
}

void GameManager::GamePreOver(bool success) {
  if (raceEnding_) return;
  raceEnding_ = true;
  mGameState = E_GameState::OverGame;
  // A reset (or a new start) inside the 0.8 s makes this end stale: the menu
  // must not get an end panel of a race that is gone.
  const unsigned serial = raceSerial_;
  // The serial is captured by value. If it was 5 and a reset has made it 6, the delayed call finds
  // them different and does nothing.
  DelayActoin(0.8f, [this, success, serial] {
    if (serial == raceSerial_) GameOver(success);
  });
}

// Only GameReset sets lastResult_ back to -1; StartNewGame does not. A reset is therefore needed
// between two races for the second to show its end panel.
void GameManager::GameOver(bool success) {
  if (lastResult_ >= 0) return;
  if (GamePanel* p = gamePanel.Get()) p->Hide(false);
  if (EndPanel* p = endPanel.Get()) p->Show(success, false);
  // The bot and the race reports read the result from here.
  lastResult_ = success ? 1 : 0;
}

// With the gap at 0.075 s, a request at 10.05 after one accepted at 10.00 is dropped, and one at
// 10.08 passes. Dropped requests do not move the clock, but accepted ones do even when vibration
// is switched off.
void GameManager::HandheldVibrate(int vibrate) {
  const double now = Time::timeAsDouble();
  // Float seconds, compared with a little slack so "exactly the gap later" counts.
  if (now + 1e-6 < TimeLastVibrateFinished + MinTimeToAllowNewVibrate) return;
  TimeLastVibrateFinished = now;
  if (Vibrate) Haptics::Pulse(vibrate >= 1 ? HapticKind::ImpactHeavy : HapticKind::Selection);
}

// Runs before StartRun, so the vehicle sets off with the tuned speed. Only the player's vehicle is
// changed, and the new vibration gap stays for later races.
void GameManager::DebugChanges() {
  MinTimeToAllowNewVibrate = debugShockSpeed;
  if (PlayerController* p = mPlayer.Get()) p->mRunSpeed = debugCutterSpeed;
}

}  // namespace swathe
