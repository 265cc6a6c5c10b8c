/*
 * Presents a cutter with its picture and a sound, then stores it as the current one on closing.
 * Both buttons end in ButtonNewKnifeOK; a bare Hide brings the end panel's effects back but leaves
 * the current cutter as it was.
 */
#include "ui/NewKnifeUnlock.hpp"

#include "core/DataManager.hpp"
#include "core/GameManager.hpp"
#include "core/SoundManager.hpp"
#include "platform/ui/Widgets.hpp"
#include "ui/EndPanel.hpp"

namespace swathe {

void NewKnifeUnlock::Fields(FieldVisitor& v) {
  BasePanel::Fields(v);
  v("knifeSprite", knifeSprite);
  v("knifeId", knifeId);
}

void NewKnifeUnlock::Show(const std::string& knife, bool direct) {
  BasePanel::Show(direct);
  // Kept because the buttons pass no argument: ButtonNewKnifeOK reads the id from here.
  knifeId = knife;
  if (SoundManager* s = SoundManager::Instance.Get()) s->PlayOneShotSound(s->newCutter, 1);
  if (UiImage* sprite = knifeSprite.Get()) sprite->SetSprite("cutter_" + knifeId);
}

void NewKnifeUnlock::Hide(bool direct) {
  BasePanel::Hide(direct);
  GameManager* gm = GameManager::Instance.Get();
  if (EndPanel* end = gm ? gm->endPanel.Get() : nullptr) end->ShowEffectUI(true);
}

void NewKnifeUnlock::ButtonNewKnifeOK() {
  Hide(false);
  DataManager::SetCurrentKnife(knifeId);
}

void NewKnifeUnlock::ButtonClose() { ButtonNewKnifeOK(); }

}  // namespace swathe
