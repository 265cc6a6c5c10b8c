/*
 * Draws one cutter entry from the progress store and turns its taps into a choice, a shake or an
 * advertisement. UpdateUI works the whole look out from the store again, while ButtonKnife and
 * PlayAdsSuccess change the store first and then tell the collection panel. That panel is looked
 * up through GameManager at each use; when it is absent, the stored change still stands.
 */
#include "ui/UIKnivesItem.hpp"

#include <charconv>
#include <cmath>

#include "core/DataManager.hpp"
#include "core/GameManager.hpp"
#include "core/SoundManager.hpp"
#include "platform/scene/Time.hpp"
#include "platform/services/RewardedAds.hpp"
#include "platform/ui/Widgets.hpp"
#include "ui/KnivesPanel.hpp"

namespace swathe {
namespace {

void SetActive(const Ref<GameObject>& object, bool on) {
  if (GameObject* g = object.Get()) g->SetActive(on);
}

// Without a DataManager every cutter counts as locked, so the entry falls back to its locked look.
bool Unlocked(const std::string& id) {
  return DataManager::Instance && DataManager::Instance->IsKnifeUnLockById(id);
}

KnivesPanel* Collection() {
  GameManager* gm = GameManager::Instance.Get();
  GameObject* g = gm ? gm->knivesPanel.Get() : nullptr;
  return g ? g->GetComponent<KnivesPanel>() : nullptr;
}

}  // namespace

void UIKnivesItem::Fields(FieldVisitor& v) {
  v("knifeId", knifeId);
  v("knifeUnlockTip", knifeUnlockTip);
  v("selectBg", selectBg);
  v("unlockAnchor", unlockAnchor);
  v("lockAnchor", lockAnchor);
  v("selectAnchor", selectAnchor);
  v("unSelectAnchor", unSelectAnchor);
  v("knifeSprite", knifeSprite);
}

void UIKnivesItem::UpdateUI() {
  // A shake cut short by the panel closing leaves the lock where it was.
  if (shaking_) {
    if (GameObject* lock = lockAnchor.Get()) lock->transform().SetLocalPosition(lockRest_);
    shaking_ = false;
  }
  if (UiImage* s = knifeSprite.Get()) s->SetSprite("cutter_" + knifeId);
  if (Unlocked(knifeId)) {
    SetActive(unlockAnchor, true);
    SetActive(lockAnchor, false);
    if (Label* tip = knifeUnlockTip.Get()) tip->gameObject()->SetActive(false);
    const bool inUse = DataManager::CurrentKnife() == knifeId;
    SetActive(selectBg, inUse);
    SetActive(selectAnchor, inUse);
    SetActive(unSelectAnchor, !inUse);
    state_ = inUse ? KnifeState::InUse : KnifeState::Available;
    return;
  }
  SetActive(unlockAnchor, false);
  SetActive(lockAnchor, true);
  state_ = KnifeState::Locked;
  Label* tip = knifeUnlockTip.Get();
  if (!tip) return;
  tip->gameObject()->SetActive(true);
  const std::string text =
      DataManager::Instance ? DataManager::Instance->GetKnifeUnlockLevelID(knifeId) : "";
  // A failed parse leaves this 0 untouched, so an empty text shows "Lv.0 unlock". Leading digits
  // are enough: "12a" reads as 12.
  int level = 0;
  // A level text that is not a number reads as 0, as a failed parse would.
  std::from_chars(text.data(), text.data() + text.size(), level);
  tip->SetText("Lv." + std::to_string(level) + " unlock");
}

void UIKnivesItem::ButtonKnife() {
  if (Unlocked(knifeId)) {
    if (DataManager::CurrentKnife() == knifeId) {
      if (KnivesPanel* panel = Collection()) panel->Hide(false);
      return;
    }
    DataManager::SetCurrentKnife(knifeId);
    if (KnivesPanel* panel = Collection()) panel->SwitchKnife();
    return;
  }
  if (SoundManager* s = SoundManager::Instance.Get()) s->PlayOneShotSound(s->buttonWrong, 1);
  // Seen as well as heard: the lock shakes its head, the hint says the level.
  if (!shaking_ && lockAnchor) StartRoutine(ShakeLock());
}

// Swings the lock sideways on a sine that fades out over 0.4 s: at t = 0.1 the fade is 0.75, so
// the offset is at most 12 units. Unscaled time keeps the length the same at any game time scale.
Routine UIKnivesItem::ShakeLock() {
  shaking_ = true;
  GameObject* lock = lockAnchor.Get();
  // ButtonKnife starts no second shake while one runs; otherwise a displaced position would be
  // recorded here as the rest.
  lockRest_ = lock->transform().localPosition();
  const Vec3 rest = lockRest_;
  constexpr float kSeconds = 0.4f, kAmplitude = 16;  // UI units
  for (float t = 0; t < kSeconds; t += Time::unscaledDeltaTime()) {
    const float fade = 1 - t / kSeconds;
    lock->transform().SetLocalPosition(rest + Vec3(std::sin(t * 55) * kAmplitude * fade, 0, 0));
    co_await NextFrame();
    // The lock may be destroyed during the wait, so the handle is checked before the raw pointer
    // is used again.
    if (!lockAnchor) co_return;
  }
  lock->transform().SetLocalPosition(rest);
  shaking_ = false;
}

void UIKnivesItem::ButtonWatchAds() {
  if (Unlocked(knifeId)) return;
  // The entry may be gone by the time the ad ends; the handle notices.
  Ref<UIKnivesItem> self(this);
  RewardedAds::Main().Show(knifeId, [self](AdResult result) {
    if (result != AdResult::Finished) return;
    if (UIKnivesItem* item = self.Get()) item->PlayAdsSuccess();
  });
}

void UIKnivesItem::PlayAdsSuccess() {
  // Unlocking comes before the refresh because UpdateUI reads the store. The cutter is not
  // selected by this; that takes a tap on the entry.
  if (DataManager::Instance) DataManager::Instance->UnLockKnifeById(knifeId);
  if (KnivesPanel* panel = Collection()) panel->UpdateAllKnivesItem();
  if (SoundManager* s = SoundManager::Instance.Get()) s->PlayOneShotSound(s->purchseCharOK, 1);
}

}  // namespace swathe
