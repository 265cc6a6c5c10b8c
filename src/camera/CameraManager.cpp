/*
 * Chases the player's vehicle with the game camera, and shakes a node on request. SwitchToGame
 * sets the target rotation and field of view; LateUpdate picks the offset and rates by game state,
 * and Follow eases the camera toward them; in other states the camera is left as it is. CamShake
 * works apart: Shake arms a countdown that Update spends, scaling random offsets by EvaluateCurve.
 */
#include "camera/CameraManager.hpp"

#include <cmath>

#include "core/GameManager.hpp"
#include "platform/base/Random.hpp"
#include "platform/render/Camera.hpp"
#include "platform/scene/Time.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {

void CameraManager::Fields(FieldVisitor& v) {
  v("mCamera", mCamera);
  v("gameCameraTrans", gameCameraTrans);
  v("gameCameraTransInGame", gameCameraTransInGame);
  v("gameCameraFieldView", gameCameraFieldView);
}

ManagerRef<CameraManager> CameraManager::instance;
ManagerRef<CamShake> CamShake::cs;

void CameraManager::Awake() {
  instance = this;
  SwitchToGame(true);
}

// Without direct only the targets change, and Follow eases rotation and field of view toward them.
// The position serves the snap alone, as Follow overwrites targetPosition with the vehicle's.
void CameraManager::SwitchToGame(bool direct) {
  if (GameObject* view = gameCameraTrans.Get()) {
    targetPosition = view->transform().position();
    targetRotation = view->transform().rotation();
  }
  targetFieldView = gameCameraFieldView;
  if (!direct) return;
  if (Camera* cam = mCamera.Get()) {
    cam->transform().SetPositionAndRotation(targetPosition, targetRotation);
    cam->fieldOfView = targetFieldView;
  }
}

void CameraManager::LateUpdate() {
  GameManager* gm = GameManager::Instance.Get();
  if (!gm) return;
  if (gm->mGameState == E_GameState::RunGame) {
    const Quat orientation =
        gameCameraTransInGame ? gameCameraTransInGame->transform().rotation() : targetRotation;
    Follow(InGameOffset, Vec3(4, 11, 20), orientation);
  } else if (gm->mGameState == E_GameState::ReadyGame) {
    // With no bonus, a vehicle at zero speed leaves the camera's position alone, while rotation
    // and field of view still ease.
    Follow(menuOffset, Vec3(0), targetRotation);
  }
}

void CameraManager::Follow(const Vec3& offset, const Vec3& bonus, const Quat& orientation) {
  GameManager* gm = GameManager::Instance.Get();
  PlayerController* player = gm->mPlayer.Get();
  Camera* cam = mCamera.Get();
  if (!player || !cam) return;
  // A vehicle destroyed this frame (a reset replaces it) is gone already: its
  // object only lingers to the frame's end, and following its last speeds
  // would throw the camera off the authored view for good.
  if (!target || target->destroyPending()) target = player->gameObject();
  const float dt = Time::deltaTime();
  auto* followed = followed_.Get(target.Get());
  const Vec3 speed =
      followed ? Vec3(followed->currentSpeedX, followed->currentSpeedY, followed->currentSpeedZ)
               : Vec3(0);
  cameraPosition = cam->transform().position();
  targetPosition = target->transform().position();
  for (int axis = 0; axis < 3; ++axis) {
    // At dt 0.02, speed 15 and bonus 20 close 0.7 of the gap. The clamp keeps a long frame from
    // overshooting and a negative sum from pushing the camera away.
    const float w = Clamp01(dt * (speed[axis] + bonus[axis]));
    cameraPosition[axis] += ((targetPosition[axis] + offset[axis]) - cameraPosition[axis]) * w;
  }
  cam->transform().SetPosition(cameraPosition);
  cam->transform().SetRotation(
      SlerpClamped(cam->transform().rotation(), orientation, dt * cameraInGameRotateSpeed));
  cam->fieldOfView += (targetFieldView - cam->fieldOfView) * Clamp01(dt * cameraFieldViewSpeed);
}

// Keys must be in ascending time. Before the first and after the last key the end values hold; no
// keys give 0.
float EvaluateCurve(const std::vector<CurveKey>& keys, float t) {
  if (keys.empty()) return 0;
  if (t <= keys.front().time) return keys.front().value;
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].time) {
      const CurveKey& a = keys[i - 1];
      const CurveKey& b = keys[i];
      const float span = b.time - a.time;
      return span > 0 ? a.value + (b.value - a.value) * (t - a.time) / span : b.value;
    }
  }
  return keys.back().value;
}

void CamShake::Start() {
  cs = this;
  // Offsets are added to this rest position, so they never build up into drift.
  myLocalPos = transform().localPosition();
}

void CamShake::Shake(float v) {
  myTime = 1;
  spread = v;
}

void CamShake::Update() {
  if (myTime <= 0) return;
  // A uniform direction on the sphere: uniform height and angle.
  const float z = Random::Range(-1.0f, 1.0f);
  const float a = Random::Range(0.0f, 6.2831853f);
  const float r = std::sqrt(std::max(0.0f, 1 - z * z));
  const Vec3 u(r * std::cos(a), r * std::sin(a), z);
  // myTime falls from 1, so the curve is read right to left: the default keys start at full spread
  // and fade toward 0.
  transform().SetLocalPosition(myLocalPos + u * EvaluateCurve(ac, myTime) * spread);
  myTime -= Time::deltaTime() * m;
}

}  // namespace swathe
