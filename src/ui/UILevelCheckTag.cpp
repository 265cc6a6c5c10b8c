/*
 * Switches one check mark between passed and not passed, using the active flag of the passed
 * object as its only record of that state. InitCheckPoint clears the flag without touching the
 * tween or the effect.
 */
#include "ui/UILevelCheckTag.hpp"

#include "platform/render/ParticleSystem.hpp"
#include "platform/ui/Tween.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {

void UILevelCheckTag::Fields(FieldVisitor& v) {
  v("passCheckObj", passCheckObj);
  v("spriteBg", spriteBg);
  v("spriteFg", spriteFg);
  v("effectNewCheck", effectNewCheck);
}

void UILevelCheckTag::InitCheckPoint(int length) {
  if (GameObject* pass = passCheckObj.Get()) pass->SetActive(false);
  if (UiImage* bg = spriteBg.Get()) bg->SetWidth(static_cast<float>(length));
  if (UiImage* fg = spriteFg.Get()) fg->SetWidth(static_cast<float>(length));
}

bool UILevelCheckTag::passed() const {
  const GameObject* pass = passCheckObj.Get();
  return pass && pass->activeSelf();
}

void UILevelCheckTag::RewindOwnTween() {
  if (TweenScale* t = GetComponent<TweenScale>()) {
    // Disabled as well as rewound, so the tween rests at its start instead of running on.
    t->SetEnabled(false);
    t->ResetToBeginning();
  }
}

void UILevelCheckTag::PassCheckPoint() {
  GameObject* pass = passCheckObj.Get();
  // Tested before the activation below, so a repeated call on a passed mark does not replay the
  // effect.
  if (pass && !pass->activeSelf()) {
    RewindOwnTween();
    if (ParticleSystem* fx = effectNewCheck.Get()) fx->Play();
  }
  if (pass) pass->SetActive(true);
}

void UILevelCheckTag::HideCheckPoint() {
  GameObject* pass = passCheckObj.Get();
  if (pass && pass->activeSelf()) RewindOwnTween();
  if (pass) pass->SetActive(false);
}

}  // namespace swathe
