/*
 * Fills the menu from the stored progress each time it is shown, the first time from Start, and
 * hands its buttons on to the game manager's panels and race start. Nothing is kept between
 * showings, so a level or score that changed during a race appears with the next Show.
 */
#include "ui/MenuPanel.hpp"

#include "core/DataManager.hpp"
#include "core/GameManager.hpp"
#include "platform/ui/Widgets.hpp"
#include "ui/LevelCheckStrip.hpp"
#include "ui/SettingPanel.hpp"
#include "ui/UILevelCheckTag.hpp"

namespace swathe {

void MenuPanel::Fields(FieldVisitor& v) {
  BasePanel::Fields(v);
  v("levelCheckTags", levelCheckTags);
  v("curLevelLabel", curLevelLabel);
  v("nextLevelLabel", nextLevelLabel);
  v("scoreLabel", scoreLabel);
  v("checkPointAllLength", checkPointAllLength);
  v("checkPointInitPosX", checkPointInitPosX);
}

void MenuPanel::Start() { Show(false); }

void MenuPanel::Show(bool direct) {
  BasePanel::Show(direct);
  LevelCheckStrip::HideAll(levelCheckTags);
  if (Label* l = scoreLabel.Get())
    l->SetText(DataManager::GetPriceFormat(DataManager::PlayerScore()));
  const int level = DataManager::PlayerLevel();
  if (Label* l = curLevelLabel.Get()) l->SetText(std::to_string(level));
  if (Label* l = nextLevelLabel.Get()) l->SetText(std::to_string(level + 1));
  const int held = DataManager::PlayerCheckPoint();
  LevelCheckStrip::Layout(levelCheckTags, level, checkPointAllLength, checkPointInitPosX,
                          [held](int i, UILevelCheckTag& tag) {
                            // Runs after Layout has initialised the mark. With 2 check points
                            // held, marks 0 and 1 are passed and the third stays open.
                            if (i < held) tag.PassCheckPoint();
                          });
}

void MenuPanel::Hide(bool direct) { BasePanel::Hide(direct); }

void MenuPanel::ButtonStartGame() {
  GameManager* gm = GameManager::Instance.Get();
  // A press before loading is done is dropped with the menu still up, so it can simply be pressed
  // again. Hiding first would leave the player without a menu and without a race.
  if (!gm || !gm->isLoaded) return;
  Hide(false);
  gm->StartNewGame();
}

void MenuPanel::ButtonSetting() {
  GameManager* gm = GameManager::Instance.Get();
  if (!gm) return;
  // The menu is not hidden, so it is still there when the settings close.
  if (SettingPanel* p = gm->settingPanel.Get()) p->Show(false);
}

// The game manager holds the collection as a plain object, so its panel is looked up by the base
// type; Show is virtual, so the collection's own version still runs and refreshes its entries.
void MenuPanel::ButtonKnifes() {
  GameManager* gm = GameManager::Instance.Get();
  if (!gm) return;
  // The collection is optional in the data: without it the button does nothing.
  if (GameObject* g = gm->knivesPanel.Get())
    if (BasePanel* p = g->GetComponent<BasePanel>()) p->Show(false);
}

}  // namespace swathe
