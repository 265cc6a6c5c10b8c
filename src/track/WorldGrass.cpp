/*
 * Runs a crop from growing to being cut. OnEnable draws its look from the track's stream; a
 * "CarCut" collider then triggers one cut, which draws from the shared random source, may play a
 * pooled burst, adds to the count and score, and recycles the crop. Rows register with the segment
 * above them, so that PlaneManager can clear crops a row at a time. Burst objects go back to the
 * pool on a timer.
 */
#include "track/WorldGrass.hpp"

#include "core/ComfortSettings.hpp"
#include "core/GameManager.hpp"
#include "core/ObjectPooler.hpp"
#include "core/PrefabManager.hpp"
#include "platform/base/Random.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/render/MeshRenderer.hpp"
#include "platform/render/ParticleSystem.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "track/TrackCode.hpp"
#include "track/WorldPlane.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {

void WorldGrass::Fields(FieldVisitor& v) {
  v("grassEffect", grassEffect);
  v("grassBody", grassBody);
  v("grassMeshes", grassMeshes);
  v("rotationRandInterval", rotationRandInterval);
}

std::string WorldGrass::CheckData() const {
  if (grassEffect.empty()) return "a crop needs at least one grassEffect";
  if (grassMeshes.empty()) return "a crop needs at least one entry in grassMeshes";
  for (const std::string& m : grassMeshes)
    if (MeshLibrary::Find(m) == kNoMesh) return "no mesh named \"" + m + "\"";
  return {};
}

// Runs at every activation and draws from the track's stream each time, so the order in which
// crops are enabled is part of what makes a track repeatable. Clearing isTrigger lets a reused
// crop be cut again.
void WorldGrass::OnEnable() {
  const int look = TrackRandom().Range(0, static_cast<int>(grassMeshes.size()));
  if (MeshRenderer* body = grassBody.Get()) {
    if (!grassMeshes.empty()) body->SetMesh(grassMeshes[static_cast<size_t>(look)]);
    const float r = TrackRandom().Range(rotationRandInterval.x, rotationRandInterval.y);
    body->transform().SetLocalRotation(EulerDegrees(-90, r, 0));
  }
  isTrigger = false;
}

void WorldGrass::OnTriggerEnter(Collider& other) {
  GameManager* gm = GameManager::Instance.Get();
  if (!gm || gm->mGameState != E_GameState::RunGame || !other.CompareTag("CarCut") || isTrigger)
    return;
  // Set before anything else, so a second cutter collider touching the same crop cannot score it
  // twice.
  isTrigger = true;
  const int count = static_cast<int>(grassEffect.size());
  int index = count - 1;
  const int a = Random::Range(0, 20);
  // The last effect is the rare one: with three effects, a is 0 one time in twenty and keeps index
  // 2, otherwise index is 0 or 1.
  if (a >= 1) index = Random::Range(0, count - 1);
  const bool touching = gm->isTouching;
  // Drawn before the branches, so neither touching nor the comfort setting changes how many
  // numbers a cut takes from the shared source.
  const int b = Random::Range(0, 10);
  const TemplateDef* effectDef =
      index >= 0 ? grassEffect[static_cast<size_t>(index)].def() : nullptr;
  const std::string key = effectDef ? effectDef->rootName() : "";
  if (touching) {
    // Reduce motion (a comfort setting) bursts about a third as often.
    if (b <= (ComfortSettings::reduceMotion ? 2 : 7)) PlayEffect(key);
    gm->HandheldVibrate(0);
  } else if (b == 0) {
    // Without a touch, one cut in ten bursts, and there is no vibration.
    PlayEffect(key);
  }
  gm->SetCutGrassCount(gm->mCutGrassCount() + 1);
  gm->SetLevelScore(gm->mLevelScore() + 1);
  // Comes last because PlayEffect reads this crop's position.
  if (PrefabManager::Instance) PrefabManager::Instance->RecyclePoolObj(gameObject());
}

void WorldGrass::PlayEffect(const std::string& poolKey) {
  PrefabManager* pm = PrefabManager::Instance.Get();
  GameManager* gm = GameManager::Instance.Get();
  if (!pm || !gm) return;
  ParticleSystem* effect = pm->GetGrassEffectPrefabByName(poolKey);
  if (!effect) return;  // the pools have logged the missing pool
  // Parented away from the crop, so the burst does not go inactive along with it.
  effect->gameObject()->SetParent(gm->mEffectTrans.Get(), true);
  effect->transform().SetPosition(transform().position() + Vec3(0, 0, 1));
  effect->transform().SetLocalRotation(EulerDegrees(-90, 0, 0));
  effect->Stop();
  effect->Play();
}

void WorldGrassLine::Awake() {
  // Registers with the nearest WorldPlane above. A row with none is left unregistered and is found
  // only by a search of the tree.
  for (GameObject* g = gameObject()->parent(); g; g = g->parent()) {
    if (WorldPlane* plane = g->GetComponent<WorldPlane>()) {
      plane->AddRow(*this);
      return;
    }
  }
}

void WorldGrassLine::Clear(bool destroy) {
  // Works once: after Clear(false), a later Clear(true) returns here without destroying the row,
  // which then goes with its segment.
  if (cleared_) return;
  cleared_ = true;
  // The crops go inactive with their row (their colliders leave the world now)
  // and are destroyed with it; crops taken by a pool would go back to it. A
  // row holding nothing of a pool's (the rule) needs no walk over its crops.
  ObjectPooler* pooler = ObjectPooler::instance.Get();
  // Pooled crops must leave before the row is switched off and destroyed, or the pool would lose
  // them.
  if (pooler && PrefabManager::Instance && pooler->HasPooledUnder(*gameObject())) {
    for (WorldGrass* crop : gameObject()->GetComponentsInChildren<WorldGrass>()) {
      if (ObjectPooler::instance && ObjectPooler::instance->IsPooled(crop->gameObject()) &&
          PrefabManager::Instance)
        PrefabManager::Instance->RecyclePoolObj(crop->gameObject());
    }
  }
  gameObject()->SetActive(false);
  // A row is hundreds of objects: their memory goes back over the next frames.
  if (destroy) scene().DestroyAndFreeLater(gameObject());
}

void GrassEffectDestorySelf::OnEnable() {
  // The delay starts anew at each activation, so a burst taken from the pool again gets its full
  // lifeTime.
  DelayActoin(lifeTime, [this] {
    if (PrefabManager::Instance) PrefabManager::Instance->RecyclePoolObj(gameObject());
  });
}

}  // namespace swathe
