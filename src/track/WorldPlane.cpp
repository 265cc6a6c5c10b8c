/*
 * Sets up one track segment, then retires what the player has driven past. SetPlaneData settles
 * width, height, position and finish line; crop rows arrive one at a time through AddRow. From
 * then on FixedUpdate clears passed rows and, once the segment itself is behind, takes it off
 * PlaneManager's list. Row clearing rests on three members that must stay in step: an index past
 * the cleared front, a cached lowest z, and a flag that marks that cache stale.
 */
#include "track/WorldPlane.hpp"

#include <algorithm>

#include "core/GameManager.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "track/Hazards.hpp"
#include "track/PlaneManager.hpp"
#include "track/TrackCode.hpp"
#include "track/WorldGrass.hpp"
#include "track/WorldPlaneFinishLine.hpp"
#include "track/WorldPlaneFrontTrigger.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {

void WorldPlane::Fields(FieldVisitor& v) {
  v("frontTriggerPrefab", frontTriggerPrefab);
  v("finishLinePrefab", finishLinePrefab);
  v("WorldAddSpeedParent", WorldAddSpeedParent);
  v("isThin", isThin);
  v("isRandWidth", isRandWidth);
  v("isFinishPlane", isFinishPlane);
}

// Other pieces may leave the template empty, because SpawnFinishLine returns before using it.
std::string WorldPlane::CheckData() const {
  if (isFinishPlane && finishLinePrefab.name().empty())
    return "a finish piece needs a finishLinePrefab";
  return {};
}

void WorldPlane::SetPlaneData(float len, float posZ) {
  randGrassWidth = 6;
  // The slope turns distance into height: posZ 120 gives 120 / 60 * -10 = -20.
  num = HeightAt(posZ);
  // The upper bound is exclusive, so 5 to 9 give width 6 and 0 to 4 give width 4.
  if (isRandWidth) randGrassWidth = TrackRandom().Range(0, 10) >= 5 ? 6 : 4;
  transform().SetLocalPosition({0, num, posZ});
  planeLength = len;
  SpawnFinishLine(len);
}

void WorldPlane::SpawnFinishLine(float /*len*/) {
  if (!isFinishPlane) return;
  WorldPlaneFinishLine* line = Instantiate(scene(), finishLinePrefab);
  if (!line) return;
  // Parented first, so that the local position below is measured from the segment.
  line->gameObject()->SetParent(gameObject(), true);
  line->transform().SetLocalPosition({0, 4.78f, 5.49f});
  // Copied once, so isLevelFinish has to be set before SetPlaneData runs; a later change does not
  // reach the line.
  line->isLevelFinish = isLevelFinish;
}

WorldPlaneFrontTrigger* WorldPlane::SpawnFrontTrigger(float len) {
  WorldPlaneFrontTrigger* trigger = Instantiate(scene(), frontTriggerPrefab);
  if (!trigger) return nullptr;
  trigger->transform().SetLocalScale(Vec3(1));
  trigger->gameObject()->SetParent(gameObject(), true);
  trigger->transform().SetLocalPosition({0, 0, -0.5f * len});
  // Only a random-width segment that drew the narrow width 4 gets 3 gears; the rest get 5.
  trigger->gearCount = !isRandWidth ? 5 : (randGrassWidth == 6 ? 5 : 3);
  trigger->canTouch = !isThin;
  return trigger;
}

void WorldPlane::ResetAddSpeed() {
  GameObject* holder = WorldAddSpeedParent.Get();
  if (!holder) return;
  for (size_t i = 0; i < holder->childCount(); ++i) holder->child(i)->SetActive(false);
}

void WorldPlane::randomAddSpeed(int count) {
  numList.clear();
  ResetAddSpeed();
  GameObject* holder = WorldAddSpeedParent.Get();
  if (!holder) return;
  const int pads = static_cast<int>(holder->childCount());
  // Asked for more pads than there are, every pad is switched on (drawing
  // distinct pads could never finish).
  const int want = std::min(count, pads);
  // A repeated index is thrown away, so the number of draws varies: with three pads wanted, draws
  // of 2, 2, 0, 4 leave 2, 0, 4. A count of zero or less leaves every pad off.
  while (static_cast<int>(numList.size()) < want) {
    const int pick = TrackRandom().Range(0, pads);
    if (std::find(numList.begin(), numList.end(), pick) == numList.end()) numList.push_back(pick);
  }
  for (int index : numList) holder->child(static_cast<size_t>(index))->SetActive(true);
}

void WorldPlane::AddRow(WorldGrassLine& row) {
  rows_.push_back(Ref<WorldGrassLine>(&row));
  // The new row may lie lower than the cached z, so the cache can't be kept.
  rowsDirty_ = true;
}

// Most of the work is skipped by comparing the player with one cached z. That holds only while
// uncleared rows stay where they were when it was worked out.
void WorldPlane::ClearPassedRows(float playerZ) {
  if (firstUncleared_ >= rows_.size()) return;
  if (rowsDirty_) {
    // Stays this large when no live row is left, so the distance test below then fails.
    nextRowZ_ = 1e30f;
    for (size_t i = firstUncleared_; i < rows_.size(); ++i)
      if (WorldGrassLine* row = rows_[i].Get(); row && !row->cleared())
        nextRowZ_ = std::min(nextRowZ_, row->transform().position().z);
    rowsDirty_ = false;
  }
  if (!(playerZ - nextRowZ_ > 6)) return;
  // In the order the rows were made, as each row's own check would have run.
  for (size_t i = firstUncleared_; i < rows_.size(); ++i) {
    WorldGrassLine* row = rows_[i].Get();
    if (row && !row->cleared() && playerZ - row->transform().position().z > 6) row->Clear();
  }
  // The index moves only over an unbroken run of cleared or destroyed rows. A row cleared further
  // on is passed over by the cleared() tests until the run reaches it.
  while (firstUncleared_ < rows_.size() &&
         (!rows_[firstUncleared_] || rows_[firstUncleared_]->cleared()))
    ++firstUncleared_;
  rowsDirty_ = true;
}

std::vector<WorldBounds> WorldPlane::HazardBounds() const {
  std::vector<WorldBounds> out;
  std::vector<const GameObject*> stack{gameObject()};
  while (!stack.empty()) {
    const GameObject* g = stack.back();
    stack.pop_back();
    // An inactive object drops out with everything below it, since its children are never pushed.
    if (!g->activeInHierarchy()) continue;
    // Crop rows hold thousands of objects and no hazard.
    if (g != gameObject() && g->GetComponent<WorldGrassLine>()) continue;
    const bool deadly = g->CompareTag("Fence") || g->GetComponent<WorldBridge>() != nullptr;
    if (deadly) {
      for (const auto& c : g->components()) {
        const auto* box = dynamic_cast<const BoxCollider*>(c.get());
        if (!box || !box->isActiveAndEnabled()) continue;
        // World bounds of the box from its eight corners.
        const Vec3 h = box->size() * 0.5f;
        // Starts inside out, so the first corner sets both min and max.
        WorldBounds b{Vec3(1e9f), Vec3(-1e9f)};
        // The low three bits of i pick the signs: i = 5 gives +x, -y, +z. All eight corners are
        // needed because a rotated box can have its extremes at any of them.
        for (int i = 0; i < 8; ++i) {
          const Vec3 corner =
              box->center() + Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
          const Vec3 w = g->transform().TransformPoint(corner);
          b.min = glm::min(b.min, w);
          b.max = glm::max(b.max, w);
        }
        out.push_back(b);
      }
    }
    // Pushed last to first, so that children are popped in their own order.
    for (size_t i = g->childCount(); i-- > 0;) stack.push_back(g->child(i));
  }
  return out;
}

void WorldPlane::FixedUpdate() {
  GameManager* gm = GameManager::Instance.Get();
  if (!gm) return;
  PlayerController* player = gm->mPlayer.Get();
  if (!player) return;
  // Rows clear whatever the race state.
  ClearPassedRows(player->transform().position().z);
  if (gm->mGameState == E_GameState::OverGame) return;
  // With length 60 this is more than 30 + 6 = 36 units past the segment's origin.
  if (player->transform().position().z - transform().position().z > planeLength * 0.5f + 6) {
    if (PlaneManager* pm = PlaneManager::Instance.Get()) {
      auto& list = pm->worldPlanes;
      // Only the list entry goes; the segment object is not destroyed here. Later steps repeat the
      // search and find nothing to remove.
      list.erase(std::remove_if(list.begin(), list.end(),
                                [this](const Ref<WorldPlane>& r) { return r.Get() == this; }),
                 list.end());
    }
  }
}

}  // namespace swathe
