/*
 * Makes the entries in Awake, so they exist when Start opens the panel and Show refreshes them
 * all. New entries are appended to knivesItems, which is the one list the refresh goes through.
 * SwitchKnife closes the panel before it has the game manager switch the player.
 */
#include "ui/KnivesPanel.hpp"

#include "core/GameManager.hpp"
#include "core/PrefabManager.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "ui/UIKnivesItem.hpp"

namespace swathe {

void KnivesPanel::Fields(FieldVisitor& v) {
  BasePanel::Fields(v);
  v("knivesItems", knivesItems);
  v("itemTemplate", itemTemplate);
  v("itemParent", itemParent);
  v("columns", columns);
  v("cellSize", cellSize);
}

void KnivesPanel::Awake() {
  if (!itemTemplate || !PrefabManager::Instance) return;
  GameObject* parent = itemParent ? itemParent.Get() : gameObject();
  const std::vector<KnifeData>& records = PrefabManager::Instance->cutterDatas;
  // Both the row count and the cell of an entry divide by this, so zero or negative columns count
  // as one.
  const int cols = columns > 0 ? columns : 1;
  const int count = static_cast<int>(records.size());
  // Rounds up, so a part-filled row counts: 7 cutters in 3 columns give (7 + 2) / 3 = 3 rows.
  const int rows = (count + cols - 1) / cols;
  for (int i = 0; i < count; ++i) {
    UIKnivesItem* item = Instantiate(scene(), itemTemplate, parent);
    // The cell follows from i, so an entry that could not be made leaves a gap and the others keep
    // their places.
    if (!item) continue;
    item->knifeId = records[static_cast<size_t>(i)].id;
    item->gameObject()->SetName("Knife" + item->knifeId);
    // Rows fill from the top, each centred on the parent.
    const int row = i / cols, col = i % cols;
    const int inRow = std::min(cols, count - row * cols);
    // With cells 300 wide, a row of three stands at -300, 0 and 300, and a last row of one at 0.
    const float x = (static_cast<float>(col) - static_cast<float>(inRow - 1) * 0.5f) * cellSize.x;
    const float y = (static_cast<float>(rows - 1) * 0.5f - static_cast<float>(row)) * cellSize.y;
    item->transform().SetLocalPosition(Vec3(x, y, 0));
    knivesItems.push_back(item);
  }
}

void KnivesPanel::Start() { Show(false); }

void KnivesPanel::Show(bool direct) {
  BasePanel::Show(direct);
  UpdateAllKnivesItem();
}

void KnivesPanel::Hide(bool direct) { BasePanel::Hide(direct); }

void KnivesPanel::ButtonClose() { Hide(false); }

void KnivesPanel::UpdateAllKnivesItem() {
  for (const Ref<UIKnivesItem>& item : knivesItems)
    if (UIKnivesItem* i = item.Get()) i->UpdateUI();
}

void KnivesPanel::SwitchKnife() {
  Hide(false);
  if (GameManager* gm = GameManager::Instance.Get()) gm->SwitchPlayer();
}

}  // namespace swathe
