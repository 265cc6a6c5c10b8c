// MenuPanel: the screen between races. Level and next level, the total score
// in the short number format, the level's check marks with the held check
// points passed, and the start, settings and cutters buttons.
#pragma once

#include <vector>

#include "ui/BasePanel.hpp"

namespace swathe {

class Label;
class UILevelCheckTag;

class MenuPanel : public BasePanel {
 public:
  std::vector<Ref<UILevelCheckTag>> levelCheckTags;
  Ref<Label> curLevelLabel;
  Ref<Label> nextLevelLabel;
  Ref<Label> scoreLabel;
  int checkPointAllLength = 400;
  int checkPointInitPosX = -200;

  void Fields(FieldVisitor& v) override;
  void Start() override;

  void Show(bool direct) override;
  void Hide(bool direct) override;

  void ButtonStartGame();
  void ButtonSetting();
  void ButtonKnifes();
};

}  // namespace swathe
