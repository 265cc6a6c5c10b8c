/*
 * Turns the numbers pushed in during a race into HUD text, a progress bar, passed marks and a
 * one-time celebration at the cut target. Showing the panel clears the marks, the tip and the
 * celebration, then lays out the strip for the stored level. The update methods repaint from the
 * totals they are given, and the target is looked up afresh on each progress update. The
 * isWinCheck flag, carried between updates, keeps the celebration from repeating.
 */
#include "ui/GamePanel.hpp"

#include <cmath>
#include <iterator>

#include "core/DataManager.hpp"
#include "core/LevelRules.hpp"
#include "core/SoundManager.hpp"
#include "platform/ui/Tween.hpp"
#include "platform/ui/Widgets.hpp"
#include "ui/LevelCheckStrip.hpp"
#include "ui/UILevelCheckTag.hpp"

namespace swathe {
namespace {

void Pop(TweenScale* t) {
  if (!t) return;
  t->SetEnabled(true);
  t->ResetToBeginning();
}

}  // namespace

void GamePanel::Fields(FieldVisitor& v) {
  BasePanel::Fields(v);
  v("scoreLabel", scoreLabel);
  v("curLevelLabel", curLevelLabel);
  v("nextLevelLabel", nextLevelLabel);
  v("checkPointProgressLabel", checkPointProgressLabel);
  v("checkPointProgress", checkPointProgress);
  v("targetCaption", targetCaption);
  v("levelCheckTags", levelCheckTags);
  v("checkPointEffect", checkPointEffect);
  v("levelProgressAnchor", levelProgressAnchor);
  v("tutorialObj", tutorialObj);
  v("checkPointAllLength", checkPointAllLength);
  v("checkPointInitPosX", checkPointInitPosX);
}

std::string GamePanel::PercentText(float value, int target) {
  // In doubles: cut counts are whole, so value * 100 / target is exact enough
  // that a true half (3 of 600) rounds up rather than falling to just below.
  const double pct = static_cast<double>(value) * 100.0 / target;
  // 599 of 600 gives 99.83 and already reads "100%", so the text alone does not prove the target
  // is met. The target must not be 0, since the quotient is cast to an integer.
  return std::to_string(static_cast<long long>(std::round(pct))) + "%";
}

void GamePanel::ResetProgressPop() {
  if (GameObject* anchor = levelProgressAnchor.Get()) {
    // Stopped before the scale is set, so a pop cut off midway cannot go on writing its own scale
    // over the restored 1.
    if (TweenScale* t = anchor->GetComponent<TweenScale>()) t->SetEnabled(false);
    anchor->transform().SetLocalScale(Vec3(1));
  }
}

void GamePanel::Show(bool direct) {
  BasePanel::Show(direct);
  if (GameObject* tip = tutorialObj.Get()) tip->SetActive(false);
  LevelCheckStrip::HideAll(levelCheckTags);
  isWinCheck = false;
  if (GameObject* fx = checkPointEffect.Get()) fx->SetActive(false);
  ResetProgressPop();
  const int level = DataManager::PlayerLevel();
  if (Label* l = curLevelLabel.Get()) l->SetText("Level " + std::to_string(level));
  if (Label* l = nextLevelLabel.Get()) l->SetText(std::to_string(level + 1));
  LevelCheckStrip::Layout(levelCheckTags, level, checkPointAllLength, checkPointInitPosX);
}

void GamePanel::Hide(bool direct) { BasePanel::Hide(direct); }

void GamePanel::UpdateScore(int score) {
  Label* label = scoreLabel.Get();
  if (!label) return;
  label->SetText(std::to_string(score));
  // A score of 0 changes the text without a pop, so putting the counter back to zero stays quiet.
  if (score > 0) Pop(scorePop_.Get(label->gameObject()));
}

void GamePanel::UpdateCheckPointProgress(float value) {
  const int target = LevelRules::CutTarget(DataManager::PlayerLevel());
  if (Slider* bar = checkPointProgress.Get()) bar->SetValue(value / static_cast<float>(target));
  // Past the target the percentage keeps its last text: with a target of 600, 300 reads "50%", 600
  // reads "100%" and 601 leaves that alone.
  if (value <= static_cast<float>(target)) {
    if (Label* l = checkPointProgressLabel.Get()) l->SetText(PercentText(value, target));
  }
  if (Label* caption = targetCaption.Get()) {
    const bool reached = value >= static_cast<float>(target);
    caption->SetText(reached ? "Target reached!" : "Cut " + std::to_string(target) + " crops");
    caption->color = reached ? Color{1.0f, 0.91f, 0.14f, 1} : Color{1, 1, 1, 1};
  }
  // Only the first update at or above the target gets in here; the flag then blocks later ones
  // until Show or SetCheckPoint(false) clears it.
  if (value >= static_cast<float>(target) && !isWinCheck) {
    isWinCheck = true;
    if (SoundManager* s = SoundManager::Instance.Get()) s->PlayOneShotSound(s->levelCheck, 1);
    if (GameObject* anchor = levelProgressAnchor.Get()) Pop(anchor->GetComponent<TweenScale>());
    if (GameObject* tip = tutorialObj.Get()) tip->SetActive(false);
  }
}

// tagsNum is a running total, not an increment: 2 passes marks 0 and 1, even if an earlier call
// already did.
void GamePanel::UpdateCheckPointTags(int tagsNum) {
  if (levelCheckTags.empty() || tagsNum <= 0) return;
  // Counts beyond the marks in the list pass every mark there is.
  for (int i = 0; i < tagsNum && i < static_cast<int>(levelCheckTags.size()); ++i) {
    if (UILevelCheckTag* t = levelCheckTags[static_cast<size_t>(i)].Get()) t->PassCheckPoint();
  }
}

// True counts the target as already celebrated, so progress updates play no sound or pop; false
// arms the celebration again.
void GamePanel::SetCheckPoint(bool show) {
  isWinCheck = show;
  if (!show) ResetProgressPop();
}

}  // namespace swathe
