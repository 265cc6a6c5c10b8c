// BloodUI: a vehicle's nameplate, floating at the vehicle's position plus
// `gap` with its name and a picture drawn at random. The plate's rotation is
// the container's; it is never turned here.
#pragma once

#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {

class UIManager;

class BloodUI : public Component {
 public:
  Ref<Label> PlayerName;
  Ref<UiImage> image;
  Ref<UiImage> background;      // the plate's pill; optional
  Vec3 gap{0, 0.95f, -0.045f};  // world units from the vehicle's position
  Ref<UIManager> player;
  std::vector<SpriteName> sprites;  // at least one

  void Fields(FieldVisitor& v) override {
    v("PlayerName", PlayerName);
    v("image", image);
    v("background", background);
    v("gap", gap);
    v("sprites", sprites);
  }
  std::string CheckData() const override {
    return sprites.empty() ? "a nameplate needs at least one picture in sprites" : "";
  }
  void Update() override;

  // Binds the plate to its vehicle; called by UIManager::InitUI only.
  void InitPlayer(UIManager* playerSelf);

  // How much of the plate shows at this distance from the camera: none within
  // kHiddenWithin, all from kShownFrom (the race camera sits ~7 units from the
  // player's own plate, the menu camera ~5.6).
  static constexpr float kHiddenWithin = 2.5f;
  static constexpr float kShownFrom = 4.0f;
  static float NearFade(float distance);

 private:
  void Follow();
  void FadeNearCamera();
  float shownAlpha = 1;
  struct {
    float name = 1, shadow = 1, image = 1, background = 1;
  } authored;  // the widgets' own alphas, kept while the plate is faded
};

}  // namespace swathe
