// RaceAudio: the sounds that run on under the one-shots. The engine hums
// with a pitch that follows the vehicle's speed (the wheeled car's revs); cutting is a soft, rapid
// swish whose loudness and pace follow the rate of cutting (not one clip per
// crop); a light music loop plays in the menu and in a race. It also plays a
// crash, a speed pad's whoosh, a chime at each checkpoint and a click on every
// button. All of it goes through the global volume, so the sound switch in
// the settings silences it with the rest. Sound only: nothing here touches
// the race.
#pragma once

#include "platform/audio/AudioClip.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

class EngineController;

class AudioSource;

class RaceAudio : public Component {
 public:
  AudioClip engineLoop;
  AudioClip cutLoop;
  AudioClip musicLoop;
  AudioClip crash;
  AudioClip speedPad;
  AudioClip checkPoint;
  AudioClip buttonClick;
  float engineVolume = 0.3f;
  float cutVolume = 0.45f;
  float musicVolume = 0.25f;

  void Fields(FieldVisitor& v) override {
    v("engineLoop", engineLoop);
    v("cutLoop", cutLoop);
    v("musicLoop", musicLoop);
    v("crash", crash);
    v("speedPad", speedPad);
    v("checkPoint", checkPoint);
    v("buttonClick", buttonClick);
    v("engineVolume", engineVolume);
    v("cutVolume", cutVolume);
    v("musicVolume", musicVolume);
  }
  void Awake() override;
  void Start() override;
  void Update() override;
  bool RunsWhileHeld() const override { return true; }
  void OnDestroy() override;

  // The looping voices (0 when the clip is missing), for tests and tools.
  int engineVoice() const { return engine_; }
  int cutVoice() const { return cut_; }
  int musicVoice() const { return music_; }
  float cutRate() const { return cutRate_; }  // crops per second, smoothed

  // The loops' targets for a state: engine pitch from the vehicle's speed
  // along the track (units per second), the swish from the cut rate.
  static float EnginePitch(float speed);
  // The wheeled car's engine pitch from its revs (0..1).
  static float RevsPitch(float revs);
  static float CutLoudness(float cutsPerSecond);

 private:
  void PlayOnce(const AudioClip& clip, float volume);

  Ref<AudioSource> source_;
  CachedComponent<EngineController> gearbox_;  // on the player's vehicle
  int engine_ = 0, cut_ = 0, music_ = 0;
  int lastScore_ = 0;
  int lastChecks_ = 0;
  int lastState_ = -1;
  bool lastPad_ = false;
  float cutRate_ = 0;
  float enginePitch_ = 0.7f;
};

}  // namespace swathe
