// CameraManager: drives the game camera. In the menu it follows the player's
// vehicle from a menu offset; in a race it chases from a higher, further
// offset with per-axis rates that grow with the vehicle's speed; it eases its
// orientation and field of view toward targets. CamShake jitters a node.
#pragma once

#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/ManagerRef.hpp"

namespace swathe {

class PlayerController;

class Camera;

class CameraManager : public Component {
 public:
  static ManagerRef<CameraManager> instance;

  Ref<Camera> mCamera;
  Ref<GameObject> gameCameraTrans;        // the authored view SwitchToGame applies
  Ref<GameObject> gameCameraTransInGame;  // its rotation is the race orientation target
  float gameCameraFieldView = 60;
  Ref<GameObject> target;

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void LateUpdate() override;

  void SwitchToGame(bool direct);
  void Reset() { SwitchToGame(true); }

  const Vec3& menuOffsetValue() const { return menuOffset; }
  const Vec3& inGameOffsetValue() const { return InGameOffset; }

 private:
  void Follow(const Vec3& offset, const Vec3& bonus, const Quat& orientation);

  CachedComponent<PlayerController> followed_;  // on the followed object

  Vec3 menuOffset{0, 1, -5.6f};
  Vec3 InGameOffset{0, 4.8f, -6.25f};
  Quat targetRotation{1, 0, 0, 0};
  Vec3 cameraPosition{0, 0, 0};
  Vec3 targetPosition{0, 0, 0};
  float targetFieldView = 60;
  float cameraFieldViewSpeed = 6;
  float cameraInGameRotateSpeed = 1.8f;
};

// A curve of float over float, as keys (time, value) with linear steps between.
struct CurveKey {
  float time = 0;
  float value = 0;
  void Fields(FieldVisitor& v) {
    v("time", time);
    v("value", value);
  }
};
float EvaluateCurve(const std::vector<CurveKey>& keys, float t);

class CamShake : public Component {
 public:
  static ManagerRef<CamShake> cs;  // the shaker that started last

  Vec3 myLocalPos{0, 0, 0};
  float spread = 1;
  float myTime = 0;
  float m = 1;
  std::vector<CurveKey> ac{{0, 0}, {1, 1}};

  void Fields(FieldVisitor& v) override {
    v("spread", spread);
    v("myTime", myTime);
    v("m", m);
    v("ac", ac);
  }
  void Start() override;
  void Update() override;
  // Shakes for 1/m seconds of game time, `v` times the curve; the last offset stays.
  void Shake(float v);
};

}  // namespace swathe
