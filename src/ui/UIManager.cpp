#include "ui/UIManager.hpp"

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
  bloodUI = nullptr;
}

void UIManager::Update() {
  ShowPlate();
  if (!settled) FixedRaycasts(20, "Plane");
}

void UIManager::FixedRaycasts(int length, const std::string& name) {
  const LayerMask mask = Physics::LayerMaskFor(name);
  RaycastHit hit;
  if (!Physics::Raycast(transform().position(), Vec3(0, -1, 0), static_cast<float>(length), mask,
                        &hit))
    return;
  const bool nearGround = hit.distance < 5;
  if (GameObject* g = SkiingTrail.Get()) g->SetActive(nearGround);
  if (GameObject* g = SkyflyTrail.Get()) g->SetActive(!nearGround);
}

}  // namespace swathe
