// Crops. WorldGrass is one crop: it draws a new look each time it becomes
// active and is cut once by a cutter ("CarCut") while the race runs.
// WorldGrassLine is a row of crops that clears itself once the player has
// passed it. GrassEffectDestorySelf returns a cut effect to its pool.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class MeshRenderer;

class WorldGrass : public Component {
 public:
  // Shared by every copy of a crop template: set by the data only.
  SharedList<TemplateOf<GameObject>> grassEffect;  // each template's name is its pool key
  Ref<MeshRenderer> grassBody;
  SharedList<std::string> grassMeshes;  // mesh names
  Vec2 rotationRandInterval{0, 360};
  bool isTrigger = false;

  void Fields(FieldVisitor& v) override;
  std::string CheckData() const override;
  void OnEnable() override;
  void OnTriggerEnter(Collider& other) override;

 private:
  void PlayEffect(const std::string& poolKey);
};

// A row has no per-frame hook: the segment it belongs to (the nearest
// WorldPlane above it) checks it, rows of every segment in one cheap test.
class WorldGrassLine : public Component {
 public:
  void Awake() override;
  // The player has passed: the crops leave the track with the row, now
  // (inactive) and for good at the end of this frame. With destroy false the
  // row only goes inactive: the track reset destroys it with its segment.
  void Clear(bool destroy = true);
  bool cleared() const { return cleared_; }

 private:
  bool cleared_ = false;
};

class GrassEffectDestorySelf : public Component {
 public:
  float lifeTime = 1;
  void Fields(FieldVisitor& v) override { v("lifeTime", lifeTime); }
  void OnEnable() override;
};

}  // namespace swathe
