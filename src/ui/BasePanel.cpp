#include "ui/BasePanel.hpp"

#include "platform/ui/Tween.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {
namespace {
constexpr const char* kAdsRefresh = "UpdateBtnAdsBgByAds";
}

void ButtonAdsUI::Fields(FieldVisitor& v) {
  v("buttonAdsBg", buttonAdsBg);
  v("buttonAdsBgAnim", buttonAdsBgAnim);
}

void BasePanel::Fields(FieldVisitor& v) {
  v("commonTweens", commonTweens);
  v("buttonAdsUI", buttonAdsUI);
}

void BasePanel::Show(bool /*direct*/) {
  gameObject()->SetActive(true);
  for (const Ref<Tween>& ref : commonTweens) {
    Tween* t = ref.Get();
    if (!t) continue;
    // Snap to the start first, so a showing that was cut short elsewhere does
    // not leave widgets where the last one stopped.
    if (auto* p = dynamic_cast<TweenPosition*>(t)) p->transform().SetLocalPosition(p->from);
    if (auto* s = dynamic_cast<TweenScale*>(t)) s->transform().SetLocalScale(s->from);
    t->SetEnabled(true);
    t->ResetToBeginning();
  }
  CancelInvoke(kAdsRefresh);
  InvokeRepeating(kAdsRefresh, 0, 1, [this] { UpdateBtnAdsBgByAds(); });
}

void BasePanel::Hide(bool /*direct*/) {
  gameObject()->SetActive(false);
  CancelInvoke(kAdsRefresh);
}

void BasePanel::UpdateBtnAdsBgByAds() {
  for (const ButtonAdsUI& b : buttonAdsUI) {
    if (UiImage* bg = b.buttonAdsBg.Get()) bg->color = Color{1, 1, 1, 1};
    if (GameObject* anim = b.buttonAdsBgAnim.Get()) anim->SetActive(true);
  }
}

}  // namespace swathe
