// SaveNotice: a small notice that stays on screen while the progress store
// refuses to save (a full disk, a file that cannot be written). The game plays
// on and every later save retries what was held back; the notice goes once a
// save succeeds. Self-contained: its own canvas, over every panel.
#pragma once

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class SaveNotice : public Component {
 public:
  Ref<GameObject> notice;  // shown while saves fail

  void Fields(FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  bool shown() const { return shown_; }

 private:
  void Refresh();
  bool shown_ = false;
};

}  // namespace swathe
