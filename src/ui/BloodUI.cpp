/*
 * Keeps a nameplate on its vehicle: InitPlayer binds and places it at once, and Update moves it
 * along every frame.
 */
#include "ui/BloodUI.hpp"

#include "platform/base/Random.hpp"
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

void BloodUI::Update() { Follow(); }

}  // namespace swathe
