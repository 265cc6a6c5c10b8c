// PrefabManager: the templates the game makes at run time and the cutter
// records, plus the way to the pooled cut effects and the pools' release.
#pragma once

#include <string>
#include <vector>

#include "core/KnifeData.hpp"
#include "platform/base/Math.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/ManagerRef.hpp"

namespace swathe {

class AIController;
class BloodUI;
class ParticleSystem;
class PlayerController;
class WorldGrass;

class PrefabManager : public Component {
 public:
  static ManagerRef<PrefabManager> Instance;

  std::vector<KnifeData> cutterDatas;
  std::vector<TemplateOf<AIController>> AI;          // the opponents; the first five are drawn
  std::vector<TemplateOf<PlayerController>> player;  // only the first entry is used
  // The wheeled car, made instead of the cutter when the player chose it. Optional.
  TemplateOf<PlayerController> wheeledPlayer;
  TemplateOf<GameObject> effectHurt;
  TemplateOf<BloodUI> bloodUIPrefab;  // the vehicles' nameplate

  void Fields(FieldVisitor& v) override;
  // Cutter ids must be unique: the progress tables are keyed by them.
  std::string CheckData() const override;
  void Awake() override;
  // Makes one missing ready-made tree (see InstantiateReady) per frame.
  void Update() override;
  void OnDestroy() override;

  // A new player vehicle, at the template's position: the wheeled car when
  // the player chose it (and there is one); else from the current cutter's
  // template (`cutterPrefab` of its record), or the first `player` template
  // when that record has none.
  PlayerController* GetPlayerCutterPrefab();
  // A new opponent from one of the first five `AI` templates, drawn
  // uniformly; the fifth's driver sits in the chair ("OnChair"). None
  // without templates.
  AIController* GetPlayerAIObj();
  // The particle effect of an object taken from the pool `name`, or none.
  // A new nameplate (not yet placed), or none without a template.
  BloodUI* GetBloodUIObj();
  ParticleSystem* GetGrassEffectPrefabByName(const std::string& name);
  WorldGrass* GetGrassPrefabByName(const std::string& name);
  // The cutterPrefab of the last record with this id, or none.
  const TemplateOf<GameObject>* GetCutterPrefabByID(const std::string& id) const;
  // The cutterPrefab of record number `id`, or none when out of range.
  const TemplateOf<GameObject>* GetPlayerPrefabByID(int id) const;
  // Hands an object back to the pools (deactivated, parked under the pool node).
  void RecyclePoolObj(GameObject* obj);

  // What a knock-out makes at once (a replacement opponent, the dying driver,
  // the hurt effect) is built ahead on quiet frames, one tree a frame, so the
  // hit's frame only puts it in place and wakes it. These make the template's
  // tree exactly as Instantiate would (hooks, physics and all at this call),
  // from the tree waiting for it when there is one: at the template's own
  // pose, or at this world pose. Trees wait for the first five `AI`
  // templates, their dying drivers, `effectHurt` and the nameplate.
  GameObject* InstantiateReady(const TemplateDef& def);
  GameObject* InstantiateReady(const TemplateDef& def, const Vec3& position, const Quat& rotation);
  // Trees waiting now, for tests and tools.
  size_t readyCount() const;
  // Throws the ready-made trees away (they are made again, one a frame): after
  // a data reload they hold the old templates' contents.
  void DiscardReady();

 private:
  struct Ready {
    const TemplateDef* def = nullptr;
    Ref<GameObject> tree;  // empty while it waits to be made
  };
  // Which templates get trees, worked out again when the templates change.
  void WantReady();
  Ref<GameObject> TakeReady(const TemplateDef& def);
  std::vector<Ready> ready_;
  std::vector<const TemplateDef*> readyFor_;  // the templates they came from
};

}  // namespace swathe
