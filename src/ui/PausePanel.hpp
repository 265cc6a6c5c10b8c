// PausePanel: the pause menu. P or Escape, the window losing focus, or the
// HUD's pause button open it; it holds the scene (game time, physics, the
// game's updates and routines stand still) while it is up. Resume counts
// 3-2-1 on screen before the race goes on; restart runs the same track again
// from the start; menu abandons the race (no result, progress untouched) and
// goes back to the main menu; settings opens the settings panel over it and
// comes back when that closes. Replays and the bot press its buttons by their
// handler names like a player's finger would. The panel's own object stays
// active (so the runner finds it from launch); its window and count show.
#pragma once

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/time/Routine.hpp"

namespace swathe {

class Label;

class PausePanel : public Component {
 public:
  static PausePanel* Instance;

  Ref<GameObject> window;    // the panel's window with its buttons
  Ref<GameObject> raceRows;  // restart and menu: shown only during a race
  Ref<Label> countLabel;     // the 3-2-1 count on resume
  Ref<Label> trackLabel;     // the race's track code, optional
  float countStep = 0.6f;    // seconds of real time per number

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void OnDestroy() override;
  void Update() override;
  bool RunsWhileHeld() const override { return true; }

  // Opens the panel and holds the game; nothing when it is open already.
  void Open();
  bool isOpen() const;
  bool counting() const { return count_ > 0; }
  // P or Escape: opens the panel, or resumes when it is open.
  void Toggle();

  void ButtonPause();
  void ButtonResume();
  void ButtonPauseRestart();
  void ButtonPauseMenu();
  void ButtonPauseSettings();

  // Presses the menu's start once the reset's fresh vehicle has had its first
  // frame; a routine for the game manager to run after a reset.
  static Routine StartRaceWhenLoaded();

 private:
  void Release();  // closes the panel and lets the game go on at once
  void ShowCount();

  float count_ = 0;  // seconds of the count left; 0: not counting
  bool open_ = false;
  bool inSettings_ = false;
};

}  // namespace swathe
