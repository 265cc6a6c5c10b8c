// KnivesPanel: the cutter collection, one entry (UIKnivesItem) per cutter.
// Tapping an unlocked cutter makes it the current one and has the game
// manager rebuild the player's vehicle from that cutter's template.
//
// With `itemTemplate` set the panel makes its entries itself, one per cutter
// record of the template registry, in a grid under `itemParent`; entries
// listed in `knivesItems` by the data come first and are kept as they are.
#pragma once

#include <vector>

#include "platform/scene/GameObject.hpp"
#include "ui/BasePanel.hpp"

namespace swathe {

class UIKnivesItem;

class KnivesPanel : public BasePanel {
 public:
  std::vector<Ref<UIKnivesItem>> knivesItems;
  TemplateOf<UIKnivesItem> itemTemplate;
  Ref<GameObject> itemParent;  // empty: the panel's own object
  int columns = 3;
  Vec2 cellSize{300, 330};  // reference units between the entries' centres

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void Start() override;

  void Show(bool direct) override;
  void Hide(bool direct) override;
  void ButtonClose();
  void UpdateAllKnivesItem();
  void SwitchKnife();
};

}  // namespace swathe
