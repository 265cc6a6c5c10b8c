/*
 * Makes the game's run-time objects from templates and keeps a small stock of trees prepared ahead
 * of need. Each frame the wanted list is checked against the current templates, then at most one
 * empty slot is filled. Opponents and nameplates come out of that stock, with a plain instantiate
 * when no tree is waiting, so callers need not care whether the stock is full. Player vehicles are
 * instantiated directly, and the grass objects come from ObjectPooler and go back to it.
 */
#include "core/PrefabManager.hpp"

#include <algorithm>
#include <set>

#include "core/DataManager.hpp"
#include "core/ObjectPooler.hpp"
#include "core/PlayerVehicle.hpp"
#include "platform/base/Random.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/ParticleSystem.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "track/WorldGrass.hpp"
#include "ui/BloodUI.hpp"
#include "vehicles/AIController.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {

ManagerRef<PrefabManager> PrefabManager::Instance;

std::string PrefabManager::CheckData() const {
  std::set<std::string> seen;
  // insert reports false for an id already in the set, so the first repeat ends the check and
  // names itself; an empty string means the records pass.
  for (const KnifeData& k : cutterDatas) {
    if (!seen.insert(k.id).second) return "the cutter id \"" + k.id + "\" is used twice";
  }
  return {};
}

void PrefabManager::Fields(FieldVisitor& v) {
  v("cutterDatas", cutterDatas);
  v("AI", AI);
  v("player", player);
  v("wheeledPlayer", wheeledPlayer);
  v("effectHurt", effectHurt);
  v("bloodUIPrefab", bloodUIPrefab);
}

void PrefabManager::Awake() { Instance = this; }

void PrefabManager::WantReady() {
  std::vector<const TemplateDef*> from;
  const size_t count = std::min<size_t>(AI.size(), 5);
  for (size_t i = 0; i < count; ++i) from.push_back(AI[i].def());
  from.push_back(effectHurt.def());
  from.push_back(bloodUIPrefab.def());
  // Null templates are in the compared list too, so filling or emptying a template field also
  // counts as a change. On an unchanged frame the work stops here and the waiting trees are kept.
  if (from == readyFor_) return;
  readyFor_ = from;
  for (Ready& r : ready_) scene().DiscardPrepared(r.tree);
  ready_.clear();
  auto want = [&](const TemplateDef* def) {
    if (!def) return;
    // One slot per template: two opponents that share a driver share its single waiting tree.
    for (const Ready& r : ready_)
      if (r.def == def) return;
    ready_.push_back({def, {}});
  };
  for (size_t i = 0; i < count; ++i) {
    const TemplateDef* def = AI[i].def();
    want(def);
    if (const AIController* ai = def ? def->RootPrototype<AIController>() : nullptr)
      want(ai->PlayerPrefab.def());
  }
  want(effectHurt.def());
  // A new opponent makes its nameplate in its first frame.
  want(bloodUIPrefab.def());
}

void PrefabManager::Update() {
  WantReady();
  for (Ready& r : ready_) {
    // Slots fill in list order, one per call. Five opponents with five different drivers, the hurt
    // effect and the nameplate make 12 slots, so a full refill takes 12 frames.
    if (r.tree) continue;
    r.tree = scene().Prepare(*r.def);
    return;
  }
}

void PrefabManager::OnDestroy() {
  for (Ready& r : ready_) scene().DiscardPrepared(r.tree);
  ready_.clear();
  // Forgetting the compared templates as well makes a later WantReady build its list anew instead
  // of stopping at the comparison.
  readyFor_.clear();
}

void PrefabManager::DiscardReady() {
  // The slots themselves stay, unlike in OnDestroy, because WantReady would not add them again
  // while the templates compare equal.
  for (Ready& r : ready_) scene().DiscardPrepared(r.tree);
}

size_t PrefabManager::readyCount() const {
  size_t n = 0;
  for (const Ready& r : ready_) n += r.tree ? 1 : 0;
  return n;
}

Ref<GameObject> PrefabManager::TakeReady(const TemplateDef& def) {
  for (Ready& r : ready_) {
    if (r.def != &def) continue;
    Ref<GameObject> tree = r.tree;
    // The slot is emptied before the tree is handed out, so no two callers get the same tree and
    // Update sees a slot to refill.
    r.tree = {};
    return tree;
  }
  return {};
}

GameObject* PrefabManager::InstantiateReady(const TemplateDef& def) {
  const Ref<GameObject> tree = TakeReady(def);
  GameObject* g = tree.Get();
  if (!g) return scene().Instantiate(def);
  // Where Instantiate leaves a root: at the template's own pose.
  const Vec3 p = g->transform().localPosition();
  const Quat q = g->transform().localRotation();
  return scene().InstantiatePrepared(tree, p, q);
}

GameObject* PrefabManager::InstantiateReady(const TemplateDef& def, const Vec3& position,
                                            const Quat& rotation) {
  const Ref<GameObject> tree = TakeReady(def);
  if (!tree) return scene().Instantiate(def, position, rotation);
  return scene().InstantiatePrepared(tree, position, rotation);
}

PlayerController* PrefabManager::GetPlayerCutterPrefab() {
  if (wheeledPlayer && CurrentPlayerVehicle() == PlayerVehicle::Wheeled)
    return Instantiate(scene(), wheeledPlayer);
  // The vehicle wears the chosen cutter: made from that cutter's template when
  // its record has one that is a vehicle, else from the first player template.
  const TemplateOf<GameObject>* chosen = GetCutterPrefabByID(DataManager::CurrentKnife());
  // The lookup returns only non-empty templates, so def() is read without a check of its own.
  if (chosen && chosen->def()->RootPrototype<PlayerController>()) {
    if (GameObject* g = Instantiate(scene(), *chosen)) return g->GetComponent<PlayerController>();
  }
  if (player.empty()) return nullptr;
  return Instantiate(scene(), player.front());
}

AIController* PrefabManager::GetPlayerAIObj() {
  // Five templates are drawn; a shorter list draws over what it has.
  const int count = std::min(static_cast<int>(AI.size()), 5);
  if (count == 0) return nullptr;
  const int draw = Random::Range(0, count);
  const TemplateDef* def = AI[static_cast<size_t>(draw)].def();
  GameObject* made = def ? InstantiateReady(*def) : nullptr;
  AIController* ai = made ? made->GetComponent<AIController>() : nullptr;
  // Index 4 can be drawn only when the list has five or more entries; with three, the draw stays
  // within 0 to 2.
  if (ai && draw == 4) {
    if (GameObject* model = ai->playerModel.Get()) {
      if (auto* anim = model->GetComponentInChildren<Animator>(true)) anim->Play("OnChair");
    }
  }
  return ai;
}

BloodUI* PrefabManager::GetBloodUIObj() {
  if (!bloodUIPrefab.def()) return nullptr;
  GameObject* g = InstantiateReady(*bloodUIPrefab.def());
  return g ? g->GetComponent<BloodUI>() : nullptr;
}

ParticleSystem* PrefabManager::GetGrassEffectPrefabByName(const std::string& name) {
  if (!ObjectPooler::instance) return nullptr;
  GameObject* g = ObjectPooler::instance->GetPooledGameObject(name);
  return g ? g->GetComponentInChildren<ParticleSystem>(true) : nullptr;
}

WorldGrass* PrefabManager::GetGrassPrefabByName(const std::string& name) {
  if (!ObjectPooler::instance) return nullptr;
  GameObject* g = ObjectPooler::instance->GetPooledGameObject(name);
  return g ? g->GetComponentInChildren<WorldGrass>(true) : nullptr;
}

const TemplateOf<GameObject>* PrefabManager::GetCutterPrefabByID(const std::string& id) const {
  const TemplateOf<GameObject>* found = nullptr;
  // The loop runs on after a match so that the last record wins. If that one has no template the
  // result is none, even when an earlier record with the same id has one.
  for (const KnifeData& k : cutterDatas)
    if (k.id == id) found = &k.cutterPrefab;
  return (found && *found) ? found : nullptr;
}

const TemplateOf<GameObject>* PrefabManager::GetPlayerPrefabByID(int id) const {
  if (id < 0 || id >= static_cast<int>(cutterDatas.size())) return nullptr;
  const TemplateOf<GameObject>& t = cutterDatas[static_cast<size_t>(id)].cutterPrefab;
  return t ? &t : nullptr;
}

// The pooler parks only objects it made itself; any other object passed here is destroyed. Without
// a pooler the object is left as it is.
void PrefabManager::RecyclePoolObj(GameObject* obj) {
  if (ObjectPooler::instance) ObjectPooler::instance->DestroyGameObject(obj);
}

}  // namespace swathe
