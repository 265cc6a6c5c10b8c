#include "ui/BloodUI.hpp"

#include <algorithm>

#include "camera/CameraManager.hpp"
#include "platform/base/Random.hpp"
#include "platform/render/Camera.hpp"
#include "ui/UIManager.hpp"

namespace swathe {

void BloodUI::Follow() {
  UIManager* p = player.Get();
  // A vehicle already waiting to be destroyed counts as gone; the plate then stays at its last
  // position.
  if (!p || !p->gameObject() || p->gameObject()->destroyPending()) return;
  transform().SetPosition(p->transform().position() + gap);
}

void BloodUI::InitPlayer(UIManager* playerSelf) {
  player = playerSelf;
  Follow();
  if (UiImage* img = image.Get(); img && !sprites.empty()) {
    const int r = Random::Range(0, static_cast<int>(sprites.size()));
    img->SetSprite(sprites[static_cast<size_t>(r)].name());
  }
}

float BloodUI::NearFade(float distance) {
  return std::clamp((distance - kHiddenWithin) / (kShownFrom - kHiddenWithin), 0.0f, 1.0f);
}

// A vehicle that passes right under the camera (an opponent put back behind the
// player) would otherwise fill the screen with its plate; it fades out instead.
void BloodUI::FadeNearCamera() {
  CameraManager* cm = CameraManager::instance.Get();
  Camera* cam = cm ? cm->mCamera.Get() : nullptr;
  if (!cam) return;
  const float fade = NearFade(glm::length(transform().position() - cam->transform().position()));
  if (fade == shownAlpha) return;
  if (shownAlpha == 1) {  // fully shown: the widgets hold their own alphas
    if (const Label* name = PlayerName.Get()) {
      authored.name = name->color.a;
      authored.shadow = name->shadowColor.a;
    }
    if (const UiImage* img = image.Get()) authored.image = img->color.a;
    if (const UiImage* bg = background.Get()) authored.background = bg->color.a;
  }
  shownAlpha = fade;
  if (Label* name = PlayerName.Get()) {
    name->color.a = authored.name * fade;
    name->shadowColor.a = authored.shadow * fade;
  }
  if (UiImage* img = image.Get()) img->color.a = authored.image * fade;
  if (UiImage* bg = background.Get()) bg->color.a = authored.background * fade;
}

void BloodUI::Update() {
  Follow();
  FadeNearCamera();
}

}  // namespace swathe
