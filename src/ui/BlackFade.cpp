#include "ui/BlackFade.hpp"

#include <algorithm>
#include <cmath>

#include "platform/scene/Time.hpp"
#include "platform/services/Localization.hpp"

namespace swathe {

bool BlackFade::UsesChineseArt(const std::string& languageCode) {
  const std::string code = Localization::Normalize(languageCode);
  return code == "zh" || code == "zh-CN";
}

void BlackFade::ChooseArt() {
  UiImage* picture = spiteBg.Get();
  if (!picture) return;
  const SpriteName& art = UsesChineseArt(Localization::CurrentLanguage()) ? spiteBgCN : spiteBgEN;
  if (!art.empty()) picture->SetSprite(art.name());
}

// The picture's colour carries the opacity; the title and hint drawn on the
// art follow it, so the whole cover fades as one.
void BlackFade::SetPictureAlpha(float a) {
  UiImage* picture = spiteBg.Get();
  if (!picture) return;
  picture->color = Color{1, 1, 1, a};
  for (Widget* w : picture->gameObject()->GetComponentsInChildren<Widget>(true))
    if (w != picture) w->SetAlpha(a);
}

void BlackFade::Start() {
  // The game has one scene that is never reloaded, so the root needs no mark
  // to outlive a scene change.
  if (UiImage* picture = spiteBg.Get()) Alpha = picture->color.a;
  ChooseArt();
}

void BlackFade::ShowLoading() {
  UiImage* picture = spiteBg.Get();
  if (picture) picture->gameObject()->SetActive(true);
  fade = false;
  if (picture) Alpha = picture->color.a;
  ChooseArt();
}

void BlackFade::Fade() {
  fade = true;
  alphaTarget = 0;
}

void BlackFade::Update() {
  UiImage* picture = spiteBg.Get();
  if (!picture) return;
  if (fade) {
    const float a = picture->color.a;
    const float t = std::clamp(Delay * Time::deltaTime(), 0.0f, 1.0f);
    Alpha = a + (alphaTarget - a) * t;
    SetPictureAlpha(Alpha);
  }
  if (std::fabs(Alpha) < 0.1f) {
    SetPictureAlpha(1);
    Alpha = 1;
    alphaTarget = 1;
    fade = false;
    picture->gameObject()->SetActive(false);
  }
}

}  // namespace swathe
