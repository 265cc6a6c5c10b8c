// One-shot sound on SDL2_mixer: overlapping plays, a volume scale per play and
// one global volume (0..1) that also reaches sounds already playing.
//
// The device opens on first use (or Audio::Open). Headless runs use SDL's
// dummy driver; when no driver works at all, sound goes silent with one log
// line and every play is still recorded, so the game never notices.
//
// The play log records every play (clip, scale, effective volume) so tests and
// tools can see what sounded without listening.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.hpp"
#include "platform/audio/LoopMixer.hpp"
#include "platform/scene/Component.hpp"

namespace swathe {

struct AudioPlay {
  std::string clip;
  float volumeScale = 1;      // as asked by the caller
  float effectiveVolume = 0;  // global volume x source volume x scale, at the moment of the play
  int channel = -1;           // mixer channel, -1 when silent
  uint64_t frame = 0;         // Time::frameCount() of the play
};

class Audio {
 public:
  // Opens the device; true when sound is audible. Safe to call again.
  static bool Open();
  // With false, Open() (and the first sound, which would open the device)
  // stays silent without asking for a device: a run that has nothing to hear.
  // The play log still records every sound. True again allows it.
  static void AllowDevice(bool allowed);
  // For runs faster than real time (headless, screenshots): the device that
  // Open() takes is a silent one, unless SDL_AUDIODRIVER names another. The
  // play log still records every sound. Call before the first Open().
  static void PreferSilentDevice();
  // Stops every sound and closes the device (the clips stay loaded).
  static void Close();
  static bool isOpen();

  // Plays `clip` once on a free channel, overlapping whatever plays already,
  // at volumeScale x sourceVolume (each 0..1) before the global volume.
  // Returns the channel, or -1 when silent.
  static int Play(const ClipData& clip, float volumeScale, float sourceVolume = 1);
  static void StopAll();
  // Sounds playing now (0 when silent).
  static int PlayingCount();
  // The level a channel plays at now, global volume included (0..1).
  static float ChannelVolume(int channel);

  // Looping voices (engine hums, music): a clip played round and round at a
  // volume (0..1, before the global volume) and a pitch (playback rate, 1 =
  // as made), both changeable while it plays; see LoopMixer. Ids are never 0;
  // a voice keeps its state (and Loop() reports it) when the device is silent.
  static int StartLoop(const ClipData& clip, float volume, float pitch = 1);
  static void SetLoop(int voice, float volume, float pitch);
  static void StopLoop(int voice);
  static LoopVoiceState Loop(int voice);
  static int LoopCount();

  static const std::vector<AudioPlay>& PlayLog();
  static size_t PlayCount(std::string_view clip);
  static void ClearPlayLog();
};

// The global volume. A component so scenes can carry it beside the camera;
// the volume itself is one value for the whole game.
class AudioListener : public Component {
 public:
  static void SetVolume(float volume);  // clamped to 0..1
  static float volume();
};

// Plays clips from an object. Several plays overlap; nothing is interrupted.
class AudioSource : public Component {
 public:
  float volume = 1;  // 0..1, scales every play of this source

  void Fields(FieldVisitor& v) override { v("volume", volume); }

  // Plays `clip` once at `volumeScale` (0..1). An empty clip plays nothing.
  void PlayOneShot(const AudioClip& clip, float volumeScale = 1);
};

// Registers AudioSource and AudioListener for the data files.
void RegisterAudioComponents();

}  // namespace swathe
