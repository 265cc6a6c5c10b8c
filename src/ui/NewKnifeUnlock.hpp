// NewKnifeUnlock: the popup that presents one cutter with its picture and
// makes it the current cutter when either of its buttons closes it. Closing
// it switches the end panel's decorations back on.
#pragma once

#include <string>

#include "platform/scene/GameObject.hpp"
#include "ui/BasePanel.hpp"

namespace swathe {

class UiImage;

class NewKnifeUnlock : public BasePanel {
 public:
  Ref<UiImage> knifeSprite;
  std::string knifeId;

  void Fields(FieldVisitor& v) override;

  using BasePanel::Show;
  void Show(const std::string& knife, bool direct);
  void Hide(bool direct) override;
  void ButtonNewKnifeOK();
  void ButtonClose();
};

}  // namespace swathe
