/*
 * Shows the switches and tuning values and applies each press at once. A button changes its value
 * and then redraws just its own icons or labels from that value, while Show redraws them all in
 * case something changed elsewhere. Sound and vibration are written to the store here; the tuning
 * values live on the game manager and are not stored by this code. Show keeps the tuning section
 * open or folded as it was last left.
 */
#include "ui/SettingPanel.hpp"

#include <cmath>
#include <cstdlib>

#include "core/GameManager.hpp"
#include "core/PlayerVehicle.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/Widgets.hpp"
#include "services/SDKManager.hpp"

namespace swathe {
namespace {

void SetActive(const Ref<GameObject>& ref, bool on) {
  if (GameObject* g = ref.Get()) g->SetActive(on);
}

}  // namespace

void SettingPanel::Fields(FieldVisitor& v) {
  BasePanel::Fields(v);
  v("SoundLockIcon", SoundLockIcon);
  v("SoundUnLockIcon", SoundUnLockIcon);
  v("VibrateLockIcon", VibrateLockIcon);
  v("VibrateUnLockIcon", VibrateUnLockIcon);
  v("EventLogOffIcon", EventLogOffIcon);
  v("EventLogOnIcon", EventLogOnIcon);
  v("VehicleCutterIcon", VehicleCutterIcon);
  v("VehicleWheeledIcon", VehicleWheeledIcon);
  v("debugSpeedLabel", debugSpeedLabel);
  v("debugShockLabel", debugShockLabel);
  v("tuningRows", tuningRows);
  v("tuningHint", tuningHint);
  v("tuningToggleLabel", tuningToggleLabel);
}

// Works in whole units of the last decimal: 2.5 with two decimals becomes 250, which splits into 2
// and 50 and reads "2.50". The value times the scale must fit a long long.
std::string SettingPanel::FormatDecimals(double value, int decimals, bool leadingZero) {
  // Infinities take this way out too, since they cannot be turned into a whole number.
  if (!std::isfinite(value)) return "NaN";
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // std::round takes halves away from zero.
  const long long units = std::llround(std::round(value * static_cast<double>(scale)));
  // Split without the sign, which is put in front separately: -0.25 has a whole part of 0 and
  // would lose its minus otherwise.
  const long long whole = std::llabs(units) / scale, frac = std::llabs(units) % scale;
  // A value that rounds to zero shows no minus sign.
  std::string out = units < 0 ? "-" : "";
  // Without the leading zero, 0.5 at two decimals reads ".50".
  if (whole != 0 || leadingZero) out += std::to_string(whole);
  if (decimals > 0) {
    std::string digits = std::to_string(frac);
    // Puts back the zeros a number drops: 0.005 at three decimals leaves 5, which needs two in
    // front. frac is below the scale, so it has at most `decimals` digits and the subtraction
    // cannot wrap.
    out += "." + std::string(static_cast<size_t>(decimals) - digits.size(), '0') + digits;
  }
  return out;
}

void SettingPanel::Show(bool direct) {
  BasePanel::Show(direct);
  UpdateSetting();
  ShowTuningSection();
}

void SettingPanel::ButtonTuning() {
  tuningOpen_ = !tuningOpen_;
  ShowTuningSection();
}

void SettingPanel::ShowTuningSection() {
  if (!tuningRows) return;  // a layout without the section shows the rows as they are
  SetActive(tuningRows, tuningOpen_);
  SetActive(tuningHint, !tuningOpen_);
  if (Label* l = tuningToggleLabel.Get()) l->SetText(tuningOpen_ ? "Tuning  -" : "Tuning  +");
}

void SettingPanel::Hide(bool direct) { BasePanel::Hide(direct); }

void SettingPanel::ShowSoundIcons() {
  SetActive(SoundLockIcon, TrovelGameManager::SoundOff);
  SetActive(SoundUnLockIcon, !TrovelGameManager::SoundOff);
}

void SettingPanel::ShowVibrateIcons() {
  // The two flags have opposite senses, SoundOff for off and Vibrate for on, so this test is the
  // reverse of the one for sound.
  SetActive(VibrateLockIcon, !TrovelGameManager::Vibrate);
  SetActive(VibrateUnLockIcon, TrovelGameManager::Vibrate);
}

void SettingPanel::ShowEventLogIcons() {
  const bool off = SDKManager::EventLogOff();
  SetActive(EventLogOffIcon, off);
  SetActive(EventLogOnIcon, !off);
}

void SettingPanel::ShowVehicleIcons() {
  const bool wheeled = CurrentPlayerVehicle() == PlayerVehicle::Wheeled;
  SetActive(VehicleCutterIcon, !wheeled);
  SetActive(VehicleWheeledIcon, wheeled);
}

// The shock value moves in steps of 0.005, which two decimals could not show, so it gets three.
void SettingPanel::ShowTuningLabels() {
  if (Label* l = debugSpeedLabel.Get())
    l->SetText(FormatDecimals(GameManager::debugCutterSpeed, 2, false));
  if (Label* l = debugShockLabel.Get())
    l->SetText(FormatDecimals(GameManager::debugShockSpeed, 3, true));
}

void SettingPanel::UpdateSetting() {
  ShowSoundIcons();
  ShowVibrateIcons();
  ShowEventLogIcons();
  ShowVehicleIcons();
  ShowTuningLabels();
}

void SettingPanel::ButtonClose() { Hide(false); }

void SettingPanel::ButtonSound() {
  TrovelGameManager::SoundOff = !TrovelGameManager::SoundOff;
  Store::Main().SetInt("SoundOff", TrovelGameManager::SoundOff ? 1 : 0);
  // Saved with the press, so the choice does not wait for some later save.
  Store::Main().Save();
  // Storing the flag does not change what is heard; the volume has to be set as well.
  AudioListener::SetVolume(TrovelGameManager::SoundOff ? 0.0f : 1.0f);
  ShowSoundIcons();
}

void SettingPanel::ButtonVibrate() {
  TrovelGameManager::Vibrate = !TrovelGameManager::Vibrate;
  Store::Main().SetInt("Vibrate", TrovelGameManager::Vibrate ? 1 : 0);
  Store::Main().Save();
  ShowVibrateIcons();
}

void SettingPanel::ButtonEventLog() {
  SDKManager::SetEventLogOff(!SDKManager::EventLogOff());
  // Drawn from what the SDK manager reports after the change, not from the value asked for.
  ShowEventLogIcons();
}

void SettingPanel::ButtonVehicle() {
  const bool wheeled = CurrentPlayerVehicle() == PlayerVehicle::Wheeled;
  // Stored before InitPlayer below, so the new choice is in place when the vehicle is made.
  StorePlayerVehicle(wheeled ? PlayerVehicle::Cutter : PlayerVehicle::Wheeled);
  ShowVehicleIcons();
  // In the menu the new vehicle stands at the start at once (each at its own
  // template's place: the car rides higher than the cutter); in a race (or
  // behind the end panel) it comes with the next reset.
  GameManager* gm = GameManager::Instance.Get();
  if (gm && gm->isLoaded && gm->mGameState == E_GameState::ReadyGame) gm->InitPlayer();
}

void SettingPanel::DebugButtonAddSpeed() {
  GameManager::debugCutterSpeed += 0.1f;
  // Each tuning press sets this and none clears it: adding a step and taking it back still counts
  // as tuned.
  GameManager::debugTuned = true;
  ShowTuningLabels();
}

void SettingPanel::DebugButtonReduceSpeed() {
  GameManager::debugCutterSpeed -= 0.1f;
  GameManager::debugTuned = true;
  ShowTuningLabels();
}

void SettingPanel::DebugButtonAddShock() {
  // A much finer step than the 0.1 for speed: twenty presses here add up to about 0.1.
  GameManager::debugShockSpeed += 0.005f;
  GameManager::debugTuned = true;
  ShowTuningLabels();
}

void SettingPanel::DebugButtonReduceShock() {
  GameManager::debugShockSpeed -= 0.005f;
  GameManager::debugTuned = true;
  ShowTuningLabels();
}

}  // namespace swathe
