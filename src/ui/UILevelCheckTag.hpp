// UILevelCheckTag: one mark of a check-mark strip, one per check point of the
// level. A mark is passed or not; it plays its effect only when it becomes
// passed. Its object also carries a scale tween.
#pragma once

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class ParticleSystem;
class UiImage;

class UILevelCheckTag : public Component {
 public:
  Ref<GameObject> passCheckObj;        // the passed look; active exactly while passed
  Ref<UiImage> spriteBg;               // width = the segment length
  Ref<UiImage> spriteFg;               // width = the segment length
  Ref<ParticleSystem> effectNewCheck;  // optional

  void Fields(FieldVisitor& v) override;

  // Sizes the mark and shows it as not passed.
  void InitCheckPoint(int length);
  void PassCheckPoint();
  void HideCheckPoint();
  bool passed() const;

 private:
  void RewindOwnTween();
};

}  // namespace swathe
