/*
 * Runs a pause through four states: closed, window up, settings on top, and counting down to
 * resume. Opening holds the scene; the buttons that leave the pause end in Release, which clears
 * the count and the settings flag and lets the scene go. Update keeps running during the hold,
 * where it notices that the settings panel has closed and runs down the count. Leaving a race
 * drops the hold first and then resets the game, and a restart adds a routine that presses the
 * menu's start later.
 */
#include "ui/PausePanel.hpp"

#include <cmath>
#include <string>

#include "core/GameManager.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Time.hpp"
#include "platform/ui/Widgets.hpp"
#include "ui/BlackFade.hpp"
#include "ui/GamePanel.hpp"
#include "ui/MenuPanel.hpp"
#include "ui/SettingPanel.hpp"

namespace swathe {

PausePanel* PausePanel::Instance = nullptr;

void PausePanel::Fields(FieldVisitor& v) {
  v("window", window);
  v("raceRows", raceRows);
  v("countLabel", countLabel);
  v("trackLabel", trackLabel);
  v("countStep", countStep);
}

void PausePanel::Awake() { Instance = this; }

void PausePanel::OnDestroy() {
  // Cleared only if it still points here, so a panel that has since taken over the pointer keeps
  // it.
  if (Instance == this) Instance = nullptr;
  // A panel destroyed while open gives up its hold, or the scene would stay frozen with nothing
  // left to release it.
  if (open_) scene().SetHeld(false);
}

bool PausePanel::isOpen() const { return open_; }

void PausePanel::Open() {
  if (isOpen()) return;
  GameManager* gm = GameManager::Instance.Get();
  // False without a game manager too, which is why the track code below can use gm unchecked once
  // racing is true.
  const bool racing = gm && gm->mGameState == E_GameState::RunGame;
  open_ = true;
  if (GameObject* w = window.Get()) w->SetActive(true);
  if (GameObject* rows = raceRows.Get()) rows->SetActive(racing);
  if (Label* count = countLabel.Get()) count->gameObject()->SetActive(false);
  if (Label* code = trackLabel.Get()) {
    code->gameObject()->SetActive(racing);
    if (racing) code->SetText("TRACK " + gm->trackCode());
  }
  count_ = 0;
  inSettings_ = false;
  scene().SetHeld(true);
}

void PausePanel::Toggle() {
  if (!isOpen()) {
    Open();
    return;
  }
  if (counting()) return;
  if (inSettings_) {
    GameManager* gm = GameManager::Instance.Get();
    if (SettingPanel* settings = gm ? gm->settingPanel.Get() : nullptr) settings->Hide(false);
    // Cleared here, before Update can see the closed settings panel and bring the window back over
    // the resume count.
    inSettings_ = false;
  }
  ButtonResume();
}

void PausePanel::ButtonPause() { Open(); }

void PausePanel::ButtonResume() {
  if (!isOpen() || counting()) return;
  if (GameObject* w = window.Get()) w->SetActive(false);
  GameManager* gm = GameManager::Instance.Get();
  // A race goes on after a count, so the player has their finger ready; the
  // menu has nothing to be ready for.
  if (gm && gm->mGameState == E_GameState::RunGame && countStep > 0) {
    // With the default step of 0.6 the count lasts 1.8 real seconds. A step of 0 or less skips it
    // and resumes at once.
    count_ = 3 * countStep;
    ShowCount();
  } else {
    Release();
  }
}

void PausePanel::ShowCount() {
  Label* count = countLabel.Get();
  if (!count) return;
  count->gameObject()->SetActive(true);
  // Rounds up, so 1.8 s left shows 3, 1.2 s shows 2 and 0.6 s shows 1. The small subtraction stops
  // float error just above a whole step from showing one number too many.
  const int n = static_cast<int>(std::ceil(count_ / countStep - 1e-4f));
  count->SetText(std::to_string(n < 1 ? 1 : n));
}

void PausePanel::Release() {
  count_ = 0;
  inSettings_ = false;
  if (Label* count = countLabel.Get()) count->gameObject()->SetActive(false);
  if (GameObject* w = window.Get()) w->SetActive(false);
  open_ = false;
  scene().SetHeld(false);
}

void PausePanel::Update() {
  if (!isOpen()) return;
  if (inSettings_) {
    GameManager* gm = GameManager::Instance.Get();
    SettingPanel* settings = gm ? gm->settingPanel.Get() : nullptr;
    // The settings panel sends no signal when it closes, so its active state is polled each frame.
    if (!settings || !settings->gameObject()->activeSelf()) {
      inSettings_ = false;
      if (GameObject* w = window.Get()) w->SetActive(true);
    }
  }
  if (count_ > 0) {
    // Unscaled time, because game time stands still while the scene is held and the count would
    // never end.
    count_ -= Time::unscaledDeltaTime();
    if (count_ <= 1e-4f)
      Release();
    else
      ShowCount();
  }
}

namespace {

// Leaves the race for the menu the way the end panel's restart does: the
// loading cover, then the reset (which shows the menu and fades the cover).
void ResetToMenu() {
  GameManager* gm = GameManager::Instance.Get();
  if (!gm) return;
  if (GamePanel* hud = gm->gamePanel.Get()) hud->Hide(false);
  if (BlackFade* f = gm->FindFader()) f->ShowLoading();
  gm->GameReset();
}

// Presses start once the fresh vehicle has had its first frame.
Routine StartRaceWhenReady() {
  // Gives up after 600 frames if the game never becomes ready. The manager is fetched again after
  // each wait, since it may be gone by then.
  for (int i = 0; i < 600; ++i) {
    co_await NextFrame();
    GameManager* gm = GameManager::Instance.Get();
    if (!gm) co_return;
    if (!gm->isLoaded || gm->mGameState != E_GameState::ReadyGame) continue;
    if (MenuPanel* menu = gm->menuPanel.Get()) menu->ButtonStartGame();
    co_return;
  }
}

}  // namespace

Routine PausePanel::StartRaceWhenLoaded() { return StartRaceWhenReady(); }

// The order matters: the hold goes first because routines stand still under it, and nextTrack is
// set before the reset that lays the track.
void PausePanel::ButtonPauseRestart() {
  if (!isOpen() || counting()) return;
  Release();
  // The same track again, from its start.
  if (GameManager* gm = GameManager::Instance.Get()) gm->nextTrack = gm->track;
  ResetToMenu();
  // The routine belongs to the game manager: it runs once the game goes on.
  if (GameManager* gm = GameManager::Instance.Get()) gm->StartRoutine(StartRaceWhenLoaded());
}

// Leaves nextTrack untouched and queues no start, so the game stays in the menu after the reset.
void PausePanel::ButtonPauseMenu() {
  if (!isOpen() || counting()) return;
  Release();
  ResetToMenu();
}

void PausePanel::ButtonPauseSettings() {
  if (!isOpen() || counting()) return;
  GameManager* gm = GameManager::Instance.Get();
  SettingPanel* settings = gm ? gm->settingPanel.Get() : nullptr;
  // Checked before the window is hidden, so a missing settings panel leaves the pause window up.
  if (!settings) return;
  if (GameObject* w = window.Get()) w->SetActive(false);
  inSettings_ = true;
  settings->Show(false);
}

}  // namespace swathe
