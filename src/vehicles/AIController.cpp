#include "vehicles/AIController.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/ComfortSettings.hpp"
#include "core/GameManager.hpp"
#include "core/PrefabManager.hpp"
#include "core/SoundManager.hpp"
#include "platform/base/Log.hpp"
#include "platform/base/Random.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/physics/Joint.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/render/Animator.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "platform/scene/Time.hpp"
#include "ui/UIManager.hpp"
#include "vehicles/CutterBody.hpp"
#include "vehicles/PlayerAIManager.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {

namespace {

// The levelling ray looks for the track ground only.
constexpr const char* kGroundLayer = "Plane";
// The fan the physics step steers by.
constexpr int kCarWideLength = 10, kCarTightLength = 10, kCarSideLength = 3;

float LerpClampedT(float a, float b, float t) { return a + (b - a) * Clamp01(t); }

}  // namespace

uint32_t AIController::slowMotionLatest_ = 0;

void AIController::Start() {
  playerRigidbodyAI = GetComponent<Rigidbody>();
  aiCtrl = this;
  currentSpeed = targetSpeed = mInitSpeed;
  if (UIManager* ui = GetComponent<UIManager>()) ui->InitUI();
  isDamage = false;
  if (IsLunYI) PlayDriver("OnChair");
}

void AIController::PlayDriver(const char* state) {
  if (GameObject* model = playerModel.Get()) {
    if (auto* anim = model->GetComponentInChildren<Animator>(true)) anim->Play(state);
  }
}

void AIController::StartRunAI() {
  targetSpeed = mRunSpeed;
  isClick = true;
  PlayDriver(IsLunYI ? "OnChair" : "MoveHand");
}

void AIController::FixedUpdate() {
  if (isDamage) {
    RestWreckWhenFarBehind();
    return;
  }
  FixedRaycasts(20);
  GameManager* gm = GameManager::Instance.Get();
  if (!gm || gm->mGameState == E_GameState::ReadyGame) return;
  AIController* self = aiCtrl.Get();
  if (!self || self->isDamage || !isClick) return;
  AILogic();
  // The obstacle fan's answer would be overwritten by the car fan at once, so
  // it is not cast; only the car fan steers.
  FixedRaycasts(kCarWideLength, kCarTightLength, kCarSideLength, mCarLayers);
  const float dt = Time::deltaTime();
  // The unit vector of (rayInput, 0, 0): a fixed-rate step to one side, or none.
  movement =
      std::abs(rayInput) > 1e-5f ? Vec3(rayInput > 0 ? 1.0f : -1.0f, 0, 0) * speed * dt : Vec3(0);
  const Vec3 p = transform().position();
  const float rate = p.z < kStartZoneEnd ? kRunRate : (IsThanPlayer ? kHeldRate : kRunRate);
  moveFoward = Vec3(0, 0, rate * dt);
  // The node moves; the body follows it into the next step.
  transform().SetPosition(p + movement + moveFoward);
}

void AIController::AILogic() {
  GameManager* gm = GameManager::Instance.Get();
  PlayerController* player = gm ? gm->mPlayer.Get() : nullptr;
  GameObject* g = gears.Get();
  if (!player || !g) return;
  if (player->transform().position().z - g->transform().position().z > kFallBehind) {
    const int k = Random::Range(1, 10);
    g->transform().SetPosition(player->transform().position() +
                               Vec3(0, 5, -5.0f * static_cast<float>(k)));
    IsThanPlayer = false;
  }
  if (player->transform().position().z - g->transform().position().z < -kFarAhead)
    IsThanPlayer = true;
}

void AIController::FixedRaycasts(int length) {
  Rigidbody* body = playerRigidbodyAI.Get();
  GameObject* model = playerModel.Get();
  if (!body || !model) return;
  // Upright already, or not dropping: nothing to right, no ray to cast.
  const Quat upright(1, 0, 0, 0);
  if (transform().rotation() == upright || body->velocity().y >= 0) return;
  RaycastHit hit;
  if (Physics::Raycast(model->transform().position(), Vec3(0, -1, 0), static_cast<float>(length),
                       Physics::LayerMaskFor(kGroundLayer), &hit) &&
      hit.distance < 1) {
    transform().SetRotation(SlerpClamped(transform().rotation(), upright, 5 * Time::deltaTime()));
  }
}

float AIController::FanInput(const float d[6], float wide, float tight, float side) {
  bool any = false;
  for (int i = 0; i < 6; ++i) any |= d[i] >= 0;
  if (!any) return 0;
  auto part = [&](int i, float nearValue, float length) {
    return d[i] >= 0 ? LerpClampedT(nearValue, 0, d[i] / length) : 0.0f;
  };
  const float wideRight = part(0, -0.5f, wide), wideLeft = part(1, 0.5f, wide);
  const float tightRight = part(2, -1, tight), tightLeft = part(3, 1, tight);
  const float sideRight = part(4, -1, side), sideLeft = part(5, 1, side);
  // Summed in this order, so equal hits on both sides cancel exactly.
  float sum = wideRight;
  sum += tightLeft;
  sum += tightRight;
  sum += wideLeft;
  sum += sideRight;
  sum += sideLeft;
  return sum;
}

void AIController::FixedRaycasts(int wideRayLength, int tightRayLength, int sideRayLength,
                                 LayerMask obstacleLayers) {
  // From where the opponent stands, at the driver's height.
  const Vec3 p = transform().position();
  GameObject* model = playerModel.Get();
  const Vec3 origin(p.x, model ? model->transform().position().y : p.y, p.z);
  const Vec3 up = transform().up();
  static constexpr float kAngle[6] = {25, -25, 7, -7, 90, -90};
  // The half-angle cosines and sines of the turns about `up`, worked out once:
  // a turn about the unit diagonal holds them as they are.
  static const auto kTurn = [] {
    std::array<Quat, 6> t;
    for (int i = 0; i < 6; ++i) t[i] = glm::angleAxis(glm::radians(kAngle[i]), Vec3(1));
    return t;
  }();
  const int length[6] = {wideRayLength,  wideRayLength, tightRayLength,
                         tightRayLength, sideRayLength, sideRayLength};
  FanRay rays[6];
  for (int i = 0; i < 6; ++i) {
    // As glm::angleAxis(glm::radians(kAngle[i]), up), without the sine and cosine.
    rays[i].direction = Quat(kTurn[i].w, up * kTurn[i].x) * kVecForward;
    rays[i].maxDistance = static_cast<float>(length[i]);
  }
  Physics::RaycastFan(origin, rays, 6, obstacleLayers);
  float d[6];
  for (int i = 0; i < 6; ++i) {
    d[i] = rays[i].found ? rays[i].hit.distance : -1.0f;
  }
  rayInput = FanInput(d, static_cast<float>(wideRayLength), static_cast<float>(tightRayLength),
                      static_cast<float>(sideRayLength));
}

void AIController::OnTriggerEnter(Collider& other) {
  if (isDamage || transform().position().z < kStartZoneEnd) return;
  GameManager* gm = GameManager::Instance.Get();
  if (!gm || gm->mGameState != E_GameState::RunGame) return;
  if (other.CompareTag("Player")) {
    KnockOut();
  } else if (other.CompareTag("Fence")) {
    SpawnReplacement();
    SetAIOver();
    if (PlayerAIManager* roster = PlayerAIManager::Instance.Get()) ++roster->fenceCrashes;
  } else if (other.CompareTag("AddSpeed")) {
    Log::Info("-----PlayerAIAddSpeed----");
    if (Rigidbody* body = playerRigidbodyAI.Get()) body->AddForce({0, 2000, 0});
  }
}

void AIController::KnockOut() {
  PrefabManager* prefabs = PrefabManager::Instance.Get();
  if (prefabs && prefabs->effectHurt) {
    // The burst times itself out (DestorySelf on its template).
    prefabs->InstantiateReady(*prefabs->effectHurt.def(), transform().position(), Quat(1, 0, 0, 0));
  }
  SpawnReplacement();
  // This hit's slow motion supersedes any earlier one still holding or recovering.
  slowMotion_ = ++slowMotionLatest_;
  StartRoutine(SlowCamera());
  SetAIOver();
  StartRoutine(TimeOver());
  int count = 0;
  if (PlayerAIManager* roster = PlayerAIManager::Instance.Get()) count = ++roster->knockouts;
  // A hit is felt and heard like the player's own crash.
  if (GameManager* gm = GameManager::Instance.Get()) gm->HandheldVibrate(0);
  if (SoundManager* sound = SoundManager::Instance.Get(); sound && !sound->cutterDamages.empty()) {
    const size_t n = sound->cutterDamages.size();
    sound->PlayOneShotSound(sound->cutterDamages[static_cast<size_t>(count - 1) % n], 1);
  }
}

void AIController::SpawnReplacement() {
  PrefabManager* prefabs = PrefabManager::Instance.Get();
  AIController* fresh = prefabs ? prefabs->GetPlayerAIObj() : nullptr;
  if (!fresh) return;
  GameObject* g = gears.Get();
  GameObject* obj = fresh->gameObject();
  if (g) {
    obj->SetName(g->name());
    obj->SetParent(g->parent(), true);
  }
  GameManager* gm = GameManager::Instance.Get();
  const int k = Random::Range(1, 10);
  if (PlayerController* player = gm ? gm->mPlayer.Get() : nullptr)
    obj->transform().SetPosition(player->transform().position() +
                                 Vec3(0, 5, -5.0f * static_cast<float>(k)));
  fresh->StartRunAI();
  if (PlayerAIManager* roster = PlayerAIManager::Instance.Get())
    roster->playerAIs.emplace_back(fresh);
}

void AIController::SetAIOver() {
  GameObject* model = playerModel.Get();
  if (model) model->SetActive(false);
  if (model && PlayerPrefab) {
    PrefabManager* prefabs = PrefabManager::Instance.Get();
    GameObject* dying = prefabs ? prefabs->InstantiateReady(*PlayerPrefab.def())
                                : Instantiate(scene(), PlayerPrefab);
    dying->SetParent(model->parent(), true);
    dying->transform().SetPositionAndRotation(model->transform().position(),
                                              model->transform().rotation());
    if (auto* anim = dying->GetComponentInChildren<Animator>()) anim->Play("Die");
    if (auto* body = dying->GetComponent<Rigidbody>()) body->AddForce({0, 300, 600});
  }
  // The vehicle comes loose through its cutter's own component.
  if (CutterBody* cutter = gameObject()->GetComponentInChildren<CutterBody>())
    cutter->SetCarCutOver();
  isDamage = true;
  crashedAt_ = Time::timeAsDouble();
}

void AIController::RestWreckWhenFarBehind() {
  if (wreckAtRest_ || Time::timeAsDouble() - crashedAt_ < kWreckSettleTime) return;
  GameManager* gm = GameManager::Instance.Get();
  PlayerController* player = gm ? gm->mPlayer.Get() : nullptr;
  if (!player) return;
  const float line = player->transform().position().z - kWreckRestDistance;
  if (transform().position().z > line) return;
  // Its bodies (the vehicle, the dying figure and the limbs), found once, when
  // the vehicle itself first lies that far back.
  if (!wreckBodiesFound_) {
    wreckBodiesFound_ = true;
    for (Rigidbody* body : gameObject()->GetComponentsInChildren<Rigidbody>())
      wreckBodies_.emplace_back(body);
  }
  for (const Ref<Rigidbody>& ref : wreckBodies_)
    if (Rigidbody* body = ref.Get(); body && body->transform().position().z > line) return;
  // Out of the physics world, drawn where it lies until the next reset clears
  // it: joints first, then the bodies, then their colliders, so no body is
  // rebuilt on the way out.
  GameObject* root = gameObject();
  for (Joint* joint : root->GetComponentsInChildren<Joint>()) joint->SetEnabled(false);
  for (Rigidbody* body : root->GetComponentsInChildren<Rigidbody>()) body->SetEnabled(false);
  for (Collider* collider : root->GetComponentsInChildren<Collider>()) collider->SetEnabled(false);
  wreckBodies_.clear();
  wreckAtRest_ = true;
  if (UIManager* ui = GetComponent<UIManager>()) ui->settled = true;
}

Routine AIController::SlowCamera() {
  // Reduce motion (a comfort setting) keeps the knock-out's slow motion mild.
  const float target = ComfortSettings::reduceMotion ? 0.6f : kSlowScale;
  // The first step runs inside the contact hook (dt is the physics step),
  // the rest at the ends of frames (dt is the frame's scaled time).
  while (Time::timeScale() > target) {
    Time::SetTimeScale(std::max(target, Time::timeScale() - kSlowDownRate * Time::deltaTime()));
    co_await EndOfFrame();
  }
}

Routine AIController::TimeOver() {
  const float hold = ComfortSettings::reduceMotion ? kSlowHoldReal * 0.4f : kSlowHoldReal;
  const float pauseEndTime = Time::realtimeSinceStartup() + hold;
  while (Time::realtimeSinceStartup() < pauseEndTime) co_await NextFrame();
  // A later hit holds the slow motion for its own time and recovers it then.
  if (slowMotion_ == slowMotionLatest_) StartRoutine(RecoverCamera());
}

Routine AIController::RecoverCamera() {
  // A recovery that met a new hit's slow-down would fight it forever at 0.2;
  // it gives way instead, and the last hit's recovery brings the scale back.
  while (Time::timeScale() < 1 && slowMotion_ == slowMotionLatest_) {
    Time::SetTimeScale(std::min(1.0f, Time::timeScale() + kRecoverRate * Time::deltaTime()));
    co_await EndOfFrame();
  }
}

}  // namespace swathe
