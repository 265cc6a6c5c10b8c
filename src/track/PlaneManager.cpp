#include "track/PlaneManager.hpp"

#include "core/GameManager.hpp"
#include "core/PrefabManager.hpp"
#include "platform/base/Random.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "track/WorldGrass.hpp"
#include "track/WorldPlane.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {

void PlaneManager::Fields(FieldVisitor& v) {
    v("planeAnchor", planeAnchor);
    v("planeItem", planeItem);
    v("planeFinishPrefab", planeFinishPrefab);
}

PlaneManager* PlaneManager::Instance = nullptr;

std::string PlaneManager::CheckData() const {
  // Entry 2 is drawn from the fifth extension on; a shorter list cannot stream.
  if (planeItem.size() < 3) return "planeItem needs at least three segment templates";
  for (const auto& t : planeItem)
    if (t.name().empty()) return "planeItem holds an empty template";
  return {};
}

void PlaneManager::Awake() { Instance = this; }

void PlaneManager::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

WorldPlane* PlaneManager::CreateOrdinary(const TemplateOf<WorldPlane>& t, int padCount) {
  WorldPlane* plane = Instantiate(scene(), t);
  if (!plane) return nullptr;
  plane->gameObject()->SetParent(planeAnchor.Get(), true);
  plane->isRandWidth = false;
  plane->SetPlaneData(planeLength, planePosZ);
  plane->randomAddSpeed(padCount);
  ++mPlaneIndex;
  planePosZ += planeLength;
  worldPlanes.push_back(Ref<WorldPlane>(plane));
  return plane;
}

void PlaneManager::StartPlane() {
  mPlaneIndex = 0;
  planeLength = 60;
  if (!planeItem.empty()) CreateOrdinary(planeItem[0], Random::Range(0, 3));
  startPlane = true;
}

void PlaneManager::Update() {
  GameManager* gm = GameManager::Instance;
  if (!startPlane || !gm) return;
  PlayerController* player = gm->mPlayer.Get();
  if (!player || gm->mGameState == E_GameState::OverGame) return;
  if (!(planePosZ - player->transform().position().z < 60)) return;
  planeLength = 60;
  ++num;
  random = num <= 4 ? Random::Range(0, 2) : Random::Range(0, 3);
  if (static_cast<size_t>(random) < planeItem.size())
    CreateOrdinary(planeItem[static_cast<size_t>(random)], Random::Range(2, 5));
  if (mPlaneIndex >= 10 && planeFinishPrefab) {
    planeLength = 60;
    WorldPlane* finish = Instantiate(scene(), planeFinishPrefab);
    finish->isLevelFinish = true;
    finish->gameObject()->SetParent(planeAnchor.Get(), true);
    finish->SetPlaneData(planeLength, planePosZ);
    ++mPlaneIndex;
    planePosZ += planeLength;
    worldPlanes.push_back(Ref<WorldPlane>(finish));
  }
}

void PlaneManager::ResetPlane() {
  mPlaneIndex = 0;
  planePosZ = 0;
  GameObject* anchor = planeAnchor.Get();
  if (!anchor) return;
  for (size_t i = 0; i < anchor->childCount(); ++i) {
    for (WorldGrass* crop : anchor->child(i)->GetComponentsInChildren<WorldGrass>()) {
      if (PrefabManager::Instance) PrefabManager::Instance->RecyclePoolObj(crop->gameObject());
    }
  }
  while (anchor->childCount() > 0) {
    GameObject* segment = anchor->child(anchor->childCount() - 1);
    segment->SetParent(nullptr, true);
    scene().Destroy(segment);
  }
  // The destroyed segments would otherwise linger in the list as empty handles.
  worldPlanes.clear();
}

}  // namespace swathe
