// LoopMixer: looping voices mixed in software, each a clip played round and
// round at a pitch (playback rate: 1 = as synthesized, 2 = an octave up and
// twice as fast) and a volume, both changeable while it plays. Changes glide
// over a few milliseconds, so turning a voice up, down or off never clicks.
//
// Audio feeds the mixer's output to the device beside the one-shot channels;
// the mixer itself touches no device, so tests can render it directly. All
// calls are safe from any thread (one lock; the device's thread calls Mix).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.hpp"

namespace swathe {

struct LoopVoiceState {
  std::string clip;
  float volume = 0;  // target volume, 0..1
  float pitch = 1;   // target playback rate
  bool playing = false;
};

class LoopMixer {
 public:
  // Starts `clip` looping from its start; returns the voice's id (never 0).
  // The clip's samples must stay where they are while the voice plays
  // (loaded clips never move until AudioClips::Clear, which stops every voice).
  int Start(const ClipData& clip, float volume, float pitch);
  // Unknown or stopped voices are ignored.
  void Set(int voice, float volume, float pitch);
  void Stop(int voice);
  void StopAll();
  LoopVoiceState State(int voice) const;
  int PlayingCount() const;

  // Adds `frames` frames of every voice to `out` (interleaved, `channels`
  // per frame, mono voices copied to each channel) at `rate` frames per
  // second, scaled by `gain`.
  void Mix(float* out, int frames, int channels, int rate, float gain);

 private:
  struct Voice {
    int id = 0;
    const ClipData* clip = nullptr;
    double position = 0;                        // in samples of the clip
    float volume = 0, pitch = 1;                // targets
    float currentVolume = 0, currentPitch = 1;  // where the glide is now
  };
  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  int nextId_ = 1;
};

}  // namespace swathe
