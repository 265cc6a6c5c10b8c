#include "vehicles/PlayerController.hpp"

#include <algorithm>

#include "core/ComfortSettings.hpp"
#include "core/GameManager.hpp"
#include "platform/base/Log.hpp"
#include "platform/input/Input.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/render/Animator.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "platform/scene/Time.hpp"
#include "ui/UIManager.hpp"
#include "vehicles/CutterBody.hpp"
#include "vehicles/TouchEvent.hpp"

namespace swathe {

namespace {
// The leveling ray looks for the track ground only.
constexpr const char* kGroundLayer = "Plane";
}  // namespace

void PlayerController::Start() {
  if (!GameManager::Instance || !GameManager::Instance->mPlayer) return;
  trans2 = YuGangRotate;
  if (GameObject* t = trans2.Get()) rot2 = t->transform().rotation();
  playerRigidbody = GetComponent<Rigidbody>();
  touch_ = GetComponent<TouchEvent>();
  if (UIManager* ui = GetComponent<UIManager>()) ui->InitUI();
  isDamage = false;
  if (IsLunYI) PlayDriver("OnChair");
}

void PlayerController::PlayDriver(const char* state) {
  if (GameObject* model = playerModel.Get()) {
    if (auto* anim = model->GetComponentInChildren<Animator>()) anim->Play(state);
  }
}

void PlayerController::StartRun() {
  targetSpeed = mRunSpeed;
  isClick = true;
  PlayDriver(IsLunYI ? "OnChair" : "MoveHand");
}

void PlayerController::Update() {
  if (isDamage) return;
  const Vec3 p = transform().position();
  const float dt = Time::deltaTime();
  if (dt > 0) {
    // An axis whose previous coordinate is exactly 0 keeps its last speed.
    if (PosX != 0) velocityX = std::abs(p.x - PosX) / dt;
    if (PosY != 0) velocityY = std::abs(p.y - PosY) / dt;
    if (PosZ != 0) velocityZ = (p.z - PosZ) / dt;
  }
  PosX = p.x;
  PosY = p.y;
  PosZ = p.z;
  currentSpeedX = velocityX;
  currentSpeedY = velocityY;
  currentSpeedZ = velocityZ;
}

void PlayerController::Lean(float h, float dt) {
  GameObject* t = trans2.Get();
  if (!t) return;
  Quat target = rot2;
  if (h < 0) {
    targetAngels = EulerDegrees(0, -15, 5);
    target = targetAngels;
  } else if (h > 0) {
    targetAngels = EulerDegrees(0, 15, -5);
    target = targetAngels;
  }
  t->transform().SetRotation(SlerpClamped(t->transform().rotation(), target, 5 * dt));
}

float PlayerController::Steer() {
  float h = 0;
  if (TouchEvent* t = touch_.Get()) h = t->SteerNow();
  if (h == 0) h = Input::GetAxisRaw("Horizontal");
  return h;
}

void PlayerController::FixedUpdate() {
  // The wheeled car is driven by its engine through the wheels, not moved here.
  if (isDamage || wheelDriven) return;
  // Righting the vehicle turns its body, so it belongs to the step as well.
  FixedRaycasts(20);
  // The lean turns the gears with the body, and they are a body of their own
  // in the world: a lean per frame would meet other things at other steps.
  Lean(Steer(), Time::deltaTime());
  // The step picks its velocities from this frame's input and state, so a
  // start or a steer takes effect at once whatever the frame rate (a frame
  // hook would answer a frame later: 1/15 s of track at 15 fps).
  if (isClick) {
    // The tuned running speed against the template's own sets the pace: at
    // the launch values (6 and 6) exactly the fixed rate.
    const float pace = mInitSpeed > 0 && targetSpeed > 0 ? targetSpeed / mInitSpeed : 1.0f;
    moveFoward = Vec3(0, 0, kForwardSpeed * pace);
    // Comfort smoothing eases the steer in, per step of game time; off (the
    // default) the steer is as asked.
    float h = Steer();
    if (const float ease = ComfortSettings::SmoothingSeconds(); ease > 0) {
      smoothedSteer_ += (h - smoothedSteer_) * std::clamp(Time::deltaTime() / ease, 0.0f, 1.0f);
      h = smoothedSteer_;
    } else {
      smoothedSteer_ = h;
    }
    movement = Vec3(kSideSpeed * h, 0, 0);
  }
  Rigidbody* body = playerRigidbody.Get();
  if (!body) return;
  // Standing still is a move to where it is; skipping it keeps ground friction
  // holding the vehicle on the slope before the start.
  if (moveFoward == Vec3(0) && movement == Vec3(0)) return;
  // Inside a physics step deltaTime is the step's length in game time.
  const float step = Time::deltaTime();
  body->MovePosition(transform().position() + moveFoward * step + movement * step);
}

void PlayerController::FixedRaycasts(int length) {
  Rigidbody* body = playerRigidbody.Get();
  GameObject* model = playerModel.Get();
  if (!body || !model) return;
  // Only a falling vehicle is righted, so a rising or level one needs no ray.
  if (!(body->velocity().y < 0)) return;
  if (!groundMaskKnown_) {
    groundMask_ = Physics::LayerMaskFor(kGroundLayer);
    groundMaskKnown_ = true;
  }
  RaycastHit hit;
  if (Physics::Raycast(model->transform().position(), Vec3(0, -1, 0), static_cast<float>(length),
                       groundMask_, &hit) &&
      hit.distance < 10) {
    transform().SetRotation(
        SlerpClamped(transform().rotation(), Quat(1, 0, 0, 0), 3 * Time::deltaTime()));
  }
}

void PlayerController::OnCollisionEnter(const Collision& collision) {
  if (collision.gameObject) Contact(*collision.gameObject);
}

void PlayerController::Contact(GameObject& other) {
  GameManager* gm = GameManager::Instance.Get();
  if (!gm) return;
  if (other.CompareTag("Fence") && gm->mGameState == E_GameState::RunGame) {
    Log::Info("-----PlayerDie----");
    if (PlayerController* p = gm->mPlayer.Get()) p->SetPlayerOver();
    gm->GamePreOver(false);
    gm->HandheldVibrate(0);
  }
  if (other.CompareTag("AddSpeed") && gm->mGameState == E_GameState::RunGame) {
    isAddSpeed = true;
    StartRoutine(TimeOverForEffect());
    Log::Info("-----PlayerAddSpeed----");
    if (Rigidbody* body = playerRigidbody.Get()) body->AddForce({0, 150000, 0}, ForceMode::Force);
  }
}

void PlayerController::SetPlayerOver() {
  GameObject* model = playerModel.Get();
  if (model) model->SetActive(false);
  if (model && PlayerPrefab) {
    GameObject* dying = Instantiate(scene(), PlayerPrefab);
    dying->SetParent(model->parent(), true);
    dying->transform().SetPositionAndRotation(model->transform().position(),
                                              model->transform().rotation());
    if (auto* anim = dying->GetComponentInChildren<Animator>()) anim->Play("Die");
    if (auto* body = dying->GetComponent<Rigidbody>()) body->AddForce({0, 30000, 60000});
  }
  // The gears come loose through the cutter's own component.
  if (CutterBody* cutter = gameObject()->GetComponentInChildren<CutterBody>())
    cutter->SetCarCutOver();
  isDamage = true;
}

Routine PlayerController::TimeOverForEffect() {
  co_await WaitForSeconds(1.0);
  isAddSpeed = false;
}

}  // namespace swathe
