#include "ui/UIManager.hpp"

#include <cmath>

#include "core/GameManager.hpp"
#include "core/PrefabManager.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/ui/Widgets.hpp"
#include "ui/BloodUI.hpp"

namespace swathe {

void UIManager::InitUI() {
  if (!PrefabManager::Instance) return;
  BloodUI* plate = PrefabManager::Instance->GetBloodUIObj();
  if (!plate) return;
  bloodUI = plate;
  GameObject* container =
      GameManager::Instance ? GameManager::Instance->bloodUITrans.Get() : nullptr;
  plate->gameObject()->SetParent(container, false);
  // Set after the parenting, because these values are relative to the container.
  plate->transform().SetLocalPosition(Vec3(0));
  plate->transform().SetLocalRotation(Quat(1, 0, 0, 0));
  plate->transform().SetLocalScale(Vec3(0.01f));
  plate->InitPlayer(this);
  if (Label* name = plate->PlayerName.Get()) {
    name->SetText(isAI ? gameObject()->name() : "You");
    name->color = isAI ? kAINameColor : kPlayerNameColor;
  }
  if (UiImage* pill = plate->background.Get())
    pill->color = isAI ? kAIPlateColor : kPlayerPlateColor;
  ShowPlate();
}

void UIManager::ShowPlate() {
  BloodUI* plate = bloodUI.Get();
  if (!plate) return;
  const GameManager* gm = GameManager::Instance.Get();
  const bool show = !gm || gm->mGameState != E_GameState::ReadyGame;
  if (plate->gameObject()->activeSelf() != show) plate->gameObject()->SetActive(show);
}

void UIManager::DestroySelf() {
  if (BloodUI* plate = bloodUI.Get()) scene().Destroy(plate->gameObject());
  // Cleared so that ShowPlate or a second call finds no plate to act on.
  bloodUI = nullptr;
}

void UIManager::Update() {
  ShowPlate();
  if (settled || !TrailMayChange()) return;
  if (!groundMaskKnown_) {
    groundMask_ = Physics::LayerMaskFor("Plane");
    groundMaskKnown_ = true;
  }
  CastTrailRay(kTrailReach, groundMask_);
}

bool UIManager::TrailMayChange() {
  const Vec3 p = transform().position();
  const Vec3 moved = p - lastPosition_;
  lastPosition_ = p;
  if (!trailKnown_) return true;
  // The height above the track changes by the vehicle's own rise or fall plus
  // whatever the ground under it does over the distance covered.
  trailSlack_ -= std::abs(moved.y) + kSteepestGround * std::hypot(moved.x, moved.z);
  // A little short of the bound, for the rounding of the ray's own distance.
  return trailSlack_ <= 1e-3f;
}

void UIManager::FixedRaycasts(int length, const std::string& name) {
  CastTrailRay(length, Physics::LayerMaskFor(name));
}

void UIManager::CastTrailRay(int length, LayerMask mask) {
  RaycastHit hit;
  lastPosition_ = transform().position();
  if (!Physics::Raycast(lastPosition_, Vec3(0, -1, 0), static_cast<float>(length), mask, &hit)) {
    // Nothing below in reach: the trails keep their state, and the next frame looks again.
    trailKnown_ = false;
    return;
  }
  const bool nearGround = hit.distance < kNearGround;
  trailKnown_ = true;
  trailSlack_ = std::abs(hit.distance - kNearGround);
  if (GameObject* g = SkiingTrail.Get()) g->SetActive(nearGround);
  if (GameObject* g = SkyflyTrail.Get()) g->SetActive(!nearGround);
}

}  // namespace swathe
