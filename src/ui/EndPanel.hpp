// EndPanel: closes every race. Has the level rules (core/LevelRules) apply
// the result to the stored progress, then shows the win or loss view with the level and
// the race score, rebuilds the check-mark strip and animates the marks the
// race gained or lost, and the race's track code. Its restart button covers
// the screen with the loading art and resets the race on a fresh track; its
// race-again button does the same on the same track and starts the race.
//
// A level advance stores the check points back at 0 at once, so restarting
// before the animation is over cannot carry the old level's check points into
// the new one; only the label pop waits. A level that unlocks a cutter unlocks
// it at once too, and presents it in the new-cutter popup once the panel's
// animation has played.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/GameObject.hpp"
#include "ui/BasePanel.hpp"

namespace swathe {

class Label;
class NewKnifeUnlock;
class ParticleSystem;
class TweenScale;
class UILevelCheckTag;

class EndPanel : public BasePanel {
 public:
  std::vector<Ref<UILevelCheckTag>> levelCheckTags;
  Ref<Label> curLevelLabel;
  Ref<Label> nextLevelLabel;
  int checkPointAllLength = 400;
  int checkPointInitPosX = -200;
  Ref<GameObject> sucessAnchor;
  Ref<GameObject> failAnchor;
  Ref<Label> levelSucessLabel;  // its object carries the scale tween of the pop
  Ref<Label> scoreSucessLabel;
  Ref<Label> levelFailLabel;
  Ref<Label> scoreFailLabel;
  Ref<ParticleSystem> bigCutterEffect;
  Ref<ParticleSystem> smallCutterEffect;
  std::vector<Ref<GameObject>> effectUIObjs;
  Ref<NewKnifeUnlock> newKnifeUnlock;  // optional: presents a cutter the level unlocked
  Ref<Label> trackLabel;               // optional: the race's track code
  int lastCheckPoint = 0;

  // Seconds after Show at which a newly unlocked cutter is presented: after
  // the mark animation and the label pop.
  static constexpr float kNewKnifeDelay = 1.6f;

  void Fields(FieldVisitor& v) override;

  // Applies the result and shows the panel.
  void Show(bool success, bool direct);
  using BasePanel::Show;
  void Hide(bool direct) override;
  void UpdateLevelCheck();
  void ShowEffectUI(bool show);
  void ButtonReStart();
  // Races the track just raced once more: the reset lays the same track and
  // the race starts as soon as the vehicle is ready.
  void ButtonRaceTrackAgain();

 private:
  TweenScale* LevelPop() const;
  bool levelComplete_ = false;  // this showing completed the level
};

}  // namespace swathe
