// SettingPanel: opens over the menu. Sound, vibration, event-log and vehicle switches,
// stored the moment they change, and four tuning buttons for the cutter's run speed and
// the shortest gap between vibrations (kept until the app ends).
#pragma once

#include <string>

#include "ui/BasePanel.hpp"

namespace swathe {

class Label;

class SettingPanel : public BasePanel {
 public:
  Ref<GameObject> SoundLockIcon;       // shown while the sound is off
  Ref<GameObject> SoundUnLockIcon;     // shown while the sound is on
  Ref<GameObject> VibrateLockIcon;     // shown while vibration is off
  Ref<GameObject> VibrateUnLockIcon;   // shown while vibration is on
  Ref<GameObject> EventLogOffIcon;     // shown while the services' event log is off
  Ref<GameObject> EventLogOnIcon;      // shown while it is on
  Ref<GameObject> VehicleCutterIcon;   // shown while the player drives the cutter
  Ref<GameObject> VehicleWheeledIcon;  // shown while the player drives the wheeled car
  Ref<Label> debugSpeedLabel;
  Ref<Label> debugShockLabel;
  // Optional: the tuning rows sit in a section that opens and closes with
  // ButtonTuning; it starts closed, with a hint in their place.
  Ref<GameObject> tuningRows;
  Ref<GameObject> tuningHint;
  Ref<Label> tuningToggleLabel;

  void Fields(FieldVisitor& v) override;

  void Show(bool direct) override;
  void Hide(bool direct) override;
  void UpdateSetting();

  void ButtonClose();
  void ButtonSound();
  void ButtonVibrate();
  void ButtonEventLog();
  // Cutter or wheeled car: stored at once; in the menu the vehicle is swapped there and then.
  void ButtonVehicle();
  void DebugButtonAddSpeed();
  void DebugButtonReduceSpeed();
  void DebugButtonAddShock();
  void DebugButtonReduceShock();
  void ButtonTuning();
  bool tuningOpen() const { return tuningOpen_; }

  // `decimals` digits after the point, the last one rounded half away from
  // zero; with `leadingZero` false a value below 1 starts at the point
  // (".00" style: 0.5 -> ".50"), else with at least one digit ("0.000" style).
  static std::string FormatDecimals(double value, int decimals, bool leadingZero);

 private:
  void ShowSoundIcons();
  void ShowVibrateIcons();
  void ShowEventLogIcons();
  void ShowVehicleIcons();
  void ShowTuningLabels();
  void ShowTuningSection();
  bool tuningOpen_ = false;
};

}  // namespace swathe
