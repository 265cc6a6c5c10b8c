// BlackFade: the full-screen loading art that covers the game while it starts
// and while a race is reset, then fades out. Found by its object's name
// "BlackFade"; only the picture's object is hidden, so the root stays
// findable. The art comes in a Chinese version and one for every other
// language, picked from the player's preferred language.
#pragma once

#include <string>

#include "platform/scene/Component.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {

class BlackFade : public Component {
 public:
  Ref<UiImage> spiteBg;   // the picture; its colour's alpha is the fader's opacity
  SpriteName spiteBgEN;   // art for every language but Chinese
  SpriteName spiteBgCN;   // art for Chinese (generic and as used in China)
  float alphaTarget = 1;  // 0 while fading out, 1 at rest
  float Delay = 5;        // fade rate per second
  float Alpha = 1;
  bool fade = false;

  void Fields(FieldVisitor& v) override {
    v("spiteBg", spiteBg);
    v("spiteBgEN", spiteBgEN);
    v("spiteBgCN", spiteBgCN);
    v("alphaTarget", alphaTarget);
    v("Delay", Delay);
  }
  void Start() override;
  void Update() override;

  // Shows the art at once and stops a running fade.
  void ShowLoading();
  // Begins the fade-out.
  void Fade();

  // True for the languages that get the Chinese art: generic Chinese and
  // Chinese as used in China ("zh", "zh-CN"); Taiwan, Hong Kong and Singapore
  // get the other art.
  static bool UsesChineseArt(const std::string& languageCode);

 private:
  void ChooseArt();
  void SetPictureAlpha(float a);
};

}  // namespace swathe
