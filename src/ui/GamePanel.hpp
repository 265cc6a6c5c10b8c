// GamePanel: the HUD of a race. Shows the level, the race score, the progress
// toward the level's cut target and the check-mark strip. It never reads the
// race counters: the game manager pushes every new value here.
#pragma once

#include <string>
#include <vector>

#include "ui/BasePanel.hpp"

namespace swathe {

class TweenScale;

class Label;
class Slider;
class UILevelCheckTag;

class GamePanel : public BasePanel {
 public:
  Ref<Label> scoreLabel;  // carries a scale tween: the pop on every point
  Ref<Label> curLevelLabel;
  Ref<Label> nextLevelLabel;
  Ref<Label> checkPointProgressLabel;
  Ref<Slider> checkPointProgress;
  // Optional: says what the bar measures ("Cut 600 crops") and, once the
  // section's cut target is reached, that it is ("Target reached!").
  Ref<Label> targetCaption;
  std::vector<Ref<UILevelCheckTag>> levelCheckTags;
  Ref<GameObject> checkPointEffect;
  Ref<GameObject> levelProgressAnchor;  // carries a scale tween: the level-check pop
  Ref<GameObject> tutorialObj;
  int checkPointAllLength = 400;
  int checkPointInitPosX = -200;
  bool isWinCheck = false;

  void Fields(FieldVisitor& v) override;

  void Show(bool direct) override;
  void Hide(bool direct) override;
  void UpdateScore(int score);
  void UpdateCheckPointProgress(float value);
  void UpdateCheckPointTags(int tagsNum);
  void SetCheckPoint(bool show);

  // "37%": value / target as a whole percentage, halves away from zero.
  static std::string PercentText(float value, int target);

 private:
  void ResetProgressPop();

  CachedComponent<TweenScale> scorePop_;  // on the score's label
};

}  // namespace swathe
