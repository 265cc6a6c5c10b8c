/*
 * Scatters roadside items over a stretch of ground. PlaceAlong steps down each side by random
 * gaps, SpwanSideItems picks a template for the current game type and a lateral distance, and
 * PlaceAlong then sets the item's height. Every draw comes from random_, so the order of the draws
 * decides the scenery. ResetItems and StartScenery both restart that stream and the later call
 * wins, so StartScenery belongs after the reset and before the first placement.
 */
#include "track/SideObjectManager.hpp"

#include <cmath>

#include "core/GameManager.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "track/WorldOtherSide.hpp"

namespace swathe {

ManagerRef<SideObjectManager> SideObjectManager::Instance;

void SideObjectManager::Fields(FieldVisitor& v) {
  v("grassOtherSide", grassOtherSide);
  v("flowerOtherSide", flowerOtherSide);
  v("riceOtherSide", riceOtherSide);
  v("blueGrassOtherSide", blueGrassOtherSide);
  v("cactusOtherSide", cactusOtherSide);
  v("sunflowerOtherSide", sunflowerOtherSide);
  v("sidePosX", sidePosX);
  v("sideGap", sideGap);
}

std::string SideObjectManager::CheckData() const {
  // ListFor has a case for each of these six kinds, so its result can be dereferenced without a
  // null test.
  for (GameType kind : {GameType::TypeGrass, GameType::TypeFlower, GameType::TypeRice,
                        GameType::TypeBluegrass, GameType::TypeCactus, GameType::TypeSunflower})
    for (const auto& t : *ListFor(kind))
      if (t.name().empty()) return "an item list holds an empty template";
  // The sign carries the side: SpwanSideItems uses the drawn value as it is on the left and
  // negates it on the right. The negated test also rejects NaN.
  if (!(sidePosX.x < 0 && sidePosX.y < 0)) return "sidePosX must be two negative distances";
  // A gap of nothing would never get past the first item.
  if (!(sideGap.x > 0 && sideGap.y >= sideGap.x) || !std::isfinite(sideGap.y))
    return "sideGap must be a positive range, smaller value first";
  return {};
}

void SideObjectManager::Awake() { Instance = this; }

const std::vector<TemplateOf<WorldOtherSide>>* SideObjectManager::ListFor(GameType kind) const {
  switch (kind) {
    case GameType::TypeGrass:
      return &grassOtherSide;
    case GameType::TypeFlower:
      return &flowerOtherSide;
    case GameType::TypeRice:
      return &riceOtherSide;
    case GameType::TypeBluegrass:
      return &blueGrassOtherSide;
    case GameType::TypeCactus:
      return &cactusOtherSide;
    case GameType::TypeSunflower:
      return &sunflowerOtherSide;
  }
  return nullptr;
}

void SideObjectManager::ResetItems() {
  GameObject* node = gameObject();
  while (node->childCount() > 0) {
    GameObject* item = node->child(node->childCount() - 1);
    // Destroy only takes effect at the end of the frame, so the item is detached first; otherwise
    // childCount would not fall and the loop would not end.
    item->SetParent(nullptr, true);
    scene().Destroy(item);
  }
  // Every race its own scenery, and the same scenery for the same seed.
  random_.InitState(Random::Seed() * 0x9E3779B97F4A7C15ull + ++resets_);
}

void SideObjectManager::StartScenery(TrackId track) { random_.InitState(SceneryRandomSeed(track)); }

WorldOtherSide* SideObjectManager::SpwanSideItems(float posZ, bool left) {
  GameManager* gm = GameManager::Instance.Get();
  const auto* list = gm ? ListFor(gm->mGameType) : nullptr;
  if (!list || list->empty()) return nullptr;
  const auto& item = (*list)[static_cast<size_t>(random_.Range(0, static_cast<int>(list->size())))];
  // The smaller bound is sidePosX.y. With (-5, -8) a draw of -6.5 puts the item at x -6.5 on the
  // left or 6.5 on the right.
  const float r = random_.Range(sidePosX.y, sidePosX.x);
  const Vec3 at(left ? r : -r, 0, posZ);
  return Instantiate(scene(), item, at, Quat(1, 0, 0, 0), gameObject());
}

void SideObjectManager::PlaceAlong(const Vec3& from, const Vec3& to) {
  const float length = to.z - from.z;
  if (!(length > 0)) return;
  for (bool left : {true, false}) {
    // The first item somewhere within one gap of the start, so the sides
    // do not mirror each other and segment joins show no seam.
    for (float z = from.z + random_.Range(0.0f, sideGap.y); z < to.z;
         z += random_.Range(sideGap.x, sideGap.y)) {
      WorldOtherSide* item = SpwanSideItems(z, left);
      // No item means no list for this kind, which holds for the other side too, so both are given
      // up.
      if (!item) return;
      // Stood on the ground: the height of the line at this z.
      const Vec3 p = item->transform().position();
      // Linear between the ends: from y 5 at z -30 to y -5 at z 30, an item at z 15 gets 5 - 10 *
      // 45 / 60 = -2.5.
      const float y = from.y + (to.y - from.y) * (z - from.z) / length;
      item->transform().SetPosition(Vec3(p.x, y, p.z));
    }
  }
}

}  // namespace swathe
