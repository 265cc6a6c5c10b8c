#include "core/RaceAudio.hpp"

#include <algorithm>
#include <cmath>

#include "core/GameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Time.hpp"
#include "platform/ui/Widgets.hpp"
#include "vehicles/EngineController.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {
namespace {

int StartLoop(const AudioClip& clip) {
  const ClipData* data = clip.data();
  return data ? Audio::StartLoop(*data, 0, 1) : 0;
}

float Approach(float from, float to, float rate, float dt) {
  return from + (to - from) * std::clamp(rate * dt, 0.0f, 1.0f);
}

}  // namespace

float RaceAudio::EnginePitch(float speed) {
  // Idle at 0.7; a vehicle at its running speed (about 20) sings near 1.5.
  return std::clamp(0.7f + std::abs(speed) * 0.04f, 0.6f, 2.2f);
}

float RaceAudio::RevsPitch(float revs) {
  // Idle at 0.7 like the cutter; the top of a gear near 1.9.
  return 0.7f + 1.2f * std::clamp(revs, 0.0f, 1.0f);
}

float RaceAudio::CutLoudness(float cutsPerSecond) {
  // A crop row or two a second is a whisper; a full field (120 a second) the top.
  return std::clamp(cutsPerSecond / 120.0f, 0.0f, 1.0f);
}

void RaceAudio::Awake() {
  source_ = GetComponent<AudioSource>();
  Button::anyClick = [this](const Button&) { PlayOnce(buttonClick, 0.7f); };
}

void RaceAudio::Start() {
  engine_ = StartLoop(engineLoop);
  cut_ = StartLoop(cutLoop);
  music_ = StartLoop(musicLoop);
}

void RaceAudio::OnDestroy() {
  for (int voice : {engine_, cut_, music_})
    if (voice) Audio::StopLoop(voice);
  engine_ = cut_ = music_ = 0;
  Button::anyClick = nullptr;
}

void RaceAudio::PlayOnce(const AudioClip& clip, float volume) {
  if (AudioSource* s = source_.Get()) s->PlayOneShot(clip, volume);
}

void RaceAudio::Update() {
  const GameManager* gm = GameManager::Instance.Get();
  if (!gm) return;
  // Real time: in slow motion the sounds still glide at their own pace.
  const float dt = Time::unscaledDeltaTime();
  if (scene().held()) {
    // Behind the pause menu the engine and the swish fall silent, the music
    // plays on softly; nothing of the race is looked at.
    if (engine_) Audio::SetLoop(engine_, 0, enginePitch_);
    if (cut_) Audio::SetLoop(cut_, 0, 1);
    if (music_) Audio::SetLoop(music_, musicVolume * 0.5f, 1);
    return;
  }
  const PlayerController* player = gm->mPlayer.Get();
  const E_GameState state = gm->mGameState;
  const bool racing = state == E_GameState::RunGame;

  // One-shots on what just happened.
  const int stateValue = static_cast<int>(state);
  if (lastState_ == static_cast<int>(E_GameState::RunGame) && state == E_GameState::OverGame &&
      player && player->isDamage)
    PlayOnce(crash, 1);
  lastState_ = stateValue;
  const bool pad = player && player->isAddSpeed;
  if (pad && !lastPad_ && racing) PlayOnce(speedPad, 0.9f);
  lastPad_ = pad;
  const int checks = gm->mLevelCheckNum();
  if (checks > lastChecks_ && racing) PlayOnce(checkPoint, 0.8f);
  lastChecks_ = checks;

  // The cut rate: crops this frame over the frame's time, smoothed over
  // about a quarter of a second.
  const int score = gm->mLevelScore();
  const int cuts = score >= lastScore_ ? score - lastScore_ : 0;
  lastScore_ = score;
  if (dt > 0) cutRate_ = Approach(cutRate_, racing ? cuts / dt : 0.0f, 4, dt);

  const bool engineRuns = player && racing && !player->isDamage;
  const float speed = engineRuns ? player->currentSpeedZ : 0;
  // A car with a gearbox sings with its revs (and drops at each shift up).
  const EngineController* gearbox = player ? gearbox_.Get(player->gameObject()) : nullptr;
  const float pitch = gearbox ? RevsPitch(engineRuns ? gearbox->Revs() : 0.0f) : EnginePitch(speed);
  enginePitch_ = Approach(enginePitch_, pitch, gearbox ? 8.0f : 3.0f, dt);
  float engine = 0;
  if (player && !player->isDamage) engine = racing ? engineVolume : engineVolume * 0.45f;
  if (engine_) Audio::SetLoop(engine_, engine, enginePitch_);
  if (cut_) {
    const float loud = CutLoudness(cutRate_);
    Audio::SetLoop(cut_, cutVolume * std::sqrt(loud), 0.8f + 0.5f * loud);
  }
  if (music_)
    Audio::SetLoop(music_, state == E_GameState::OverGame ? musicVolume * 0.5f : musicVolume, 1);
}

}  // namespace swathe
