/*
 * Turns the vehicle's forward speed, pad boosts and steering into camera nudges and flying
 * streaks. Start builds a fixed pool of streak objects, hidden at first. LateUpdate eases a shared
 * strength toward the value for the current speed, and that strength scales the sway, part of the
 * widening and the streaks' opacity. Spent streaks are recycled through Respawn, not created anew.
 */
#include "camera/SpeedCues.hpp"

#include <algorithm>
#include <cmath>

#include "core/ComfortSettings.hpp"
#include "core/GameManager.hpp"
#include "platform/render/Camera.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Time.hpp"
#include "platform/ui/Widgets.hpp"
#include "vehicles/PlayerController.hpp"
#include "vehicles/TouchEvent.hpp"

namespace swathe {

void SpeedCues::Fields(FieldVisitor& v) {
  v("mCamera", mCamera);
  v("streakCount", streakCount);
  v("cueSpeed", cueSpeed);
  v("fullSpeed", fullSpeed);
  v("padKick", padKick);
  v("padKickDecay", padKickDecay);
  v("swayRoll", swayRoll);
  v("steerLean", steerLean);
}

// The state must start nonzero, as xorshift maps zero to itself. Keeping the top 24 bits lets a
// float hold the value exactly, so the result stays below 1.
float SpeedCues::Draw() {
  // xorshift32: the cues' own stream, so the race's draws stay untouched.
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  return static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);
}

// With the defaults, speed 17 gives (17 - 12) / (22 - 12) = 0.5. If fullSpeed is not above
// cueSpeed the ramp becomes a step, which avoids dividing by zero.
float SpeedCues::Strength(float speed) const {
  if (fullSpeed <= cueSpeed) return speed >= cueSpeed ? 1.0f : 0.0f;
  return std::clamp((speed - cueSpeed) / (fullSpeed - cueSpeed), 0.0f, 1.0f);
}

void SpeedCues::Start() {
  const int n = std::clamp(streakCount, 0, 64);
  streaks_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    GameObject* g = scene().CreateObject("Streak", gameObject());
    auto* rect = g->AddComponent<UiRect>();
    rect->anchorMin = rect->anchorMax = Vec2(0, 0);
    auto* image = g->AddComponent<UiImage>();
    image->raycastTarget = false;
    Streak& s = streaks_[static_cast<size_t>(i)];
    s.object = g;
    s.rect = rect;
    s.image = image;
    s.dust = i % 3 == 2;
    if (s.dust) image->SetSprite("circle");
    Respawn(s);
    s.life *= Draw();  // spread the first ones out
    g->SetActive(false);
  }
}

void SpeedCues::OnDestroy() {
  // The nudges are stored on the camera, so they would outlast this component if not zeroed here.
  if (Camera* cam = mCamera.Get()) {
    cam->viewNudge = Vec3(0);
    cam->rollNudge = 0;
    cam->fieldOfViewNudge = 0;
  }
}

// Streaks start in the outer bands at the left and right and fly outwards and
// down, as the field does past a fast car; dust puffs rise off the bottom
// corners and drift out.
void SpeedCues::Respawn(Streak& s) {
  const bool left = Draw() < 0.5f;
  const float side = left ? -1.0f : 1.0f;
  if (s.dust) {
    s.x = 0.5f + side * (0.30f + 0.12f * Draw());
    s.y = 0.88f + 0.1f * Draw();
    s.vx = side * (0.25f + 0.25f * Draw());
    s.vy = -0.05f - 0.1f * Draw();
    s.life = 0.5f + 0.4f * Draw();
  } else {
    s.x = 0.5f + side * (0.34f + 0.14f * Draw());
    s.y = 0.15f + 0.7f * Draw();
    s.vx = side * (0.15f + 0.15f * Draw());
    s.vy = 0.9f + 0.6f * Draw();
    s.life = 0.25f + 0.3f * Draw();
  }
}

int SpeedCues::visibleStreaks() const {
  int n = 0;
  for (const Streak& s : streaks_)
    if (s.object && s.object->activeSelf()) ++n;
  return n;
}

void SpeedCues::LateUpdate() {
  const float dt = Time::deltaTime();
  GameManager* gm = GameManager::Instance.Get();
  PlayerController* player = gm ? gm->mPlayer.Get() : nullptr;
  const bool racing = gm && player && gm->mGameState == E_GameState::RunGame;
  const float speed = racing ? player->currentSpeedZ : 0.0f;
  // Ease in and out, so the end of a race or a pause never snaps the view.
  const float target = racing ? Strength(speed) : 0.0f;
  strength_ += (target - strength_) * std::clamp(dt * 3, 0.0f, 1.0f);

  const bool pad = racing && player->isAddSpeed;
  // Only the frame that enters a pad sets the kick, so staying on it lets the kick decay. From 7
  // degrees about 0.57 is left after one second.
  if (pad && !lastPad_) kick_ = padKick * (ComfortSettings::reduceMotion ? 0.5f : 1.0f);
  lastPad_ = pad;
  kick_ *= std::exp(-padKickDecay * dt);
  if (kick_ < 0.01f) kick_ = 0;

  clock_ += dt;
  float steer = 0;
  if (racing)
    if (auto* touch = touch_.Get(player->gameObject()))
      steer = std::clamp(touch->MoveDirection, -1.0f, 1.0f);
  lean_ += (steer - lean_) * std::clamp(dt * 4, 0.0f, 1.0f);

  if (Camera* cam = mCamera.Get()) {
    cam->fieldOfViewNudge = kick_ + 2.5f * strength_;
    if (ComfortSettings::reduceMotion) {
      // Written as zero rather than skipped, so turning the setting on mid-race levels the view at
      // once.
      cam->viewNudge = Vec3(0);
      cam->rollNudge = 0;
    } else {
      const float sway = strength_;
      cam->rollNudge = swayRoll * sway * std::sin(clock_ * 1.3f) - steerLean * lean_;
      cam->viewNudge =
          Vec3(0.06f * sway * std::sin(clock_ * 0.9f), 0.025f * sway * std::sin(clock_ * 7.0f), 0);
    }
  }

  const bool show = !ComfortSettings::reduceMotion && strength_ > 0.05f;
  for (Streak& s : streaks_) {
    GameObject* g = s.object.Get();
    if (!g) continue;
    // Hidden streaks keep moving and respawning too, so they are already spread out when shown
    // again.
    s.life -= dt;
    s.x += s.vx * dt;
    s.y += s.vy * dt;
    if (s.life <= 0 || s.y > 1.05f || s.x < -0.05f || s.x > 1.05f) Respawn(s);
    g->SetActive(show);
    if (!show) continue;
    UiRect* rect = s.rect.Get();
    UiImage* image = s.image.Get();
    if (!rect || !image) continue;
    // s.y runs down the screen and the anchors run up, hence the flip: 0.9 becomes 0.1.
    rect->anchorMin = rect->anchorMax = Vec2(s.x, 1 - s.y);
    // This fades a streak out, not in: Respawn gives a life of at least 0.25, so the factor starts
    // at 1 and falls to 0 over the last sixth of a second.
    const float fadeIn = std::clamp(s.life * 6, 0.0f, 1.0f);
    if (s.dust) {
      const float d = 40 + 60 * (1 - s.life);
      rect->size = Vec2(d, d);
      image->color = Color{0.86f, 0.74f, 0.52f, 0.5f * strength_ * fadeIn};
    } else {
      rect->size = Vec2(7, 140 + 280 * strength_);
      image->color = Color{1, 1, 1, 0.55f * strength_ * fadeIn};
    }
  }
}

}  // namespace swathe
