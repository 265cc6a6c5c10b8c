// The mixer device, the sounds made from clips, the global volume and the play log.
#include "platform/audio/Audio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/audio/AudioClip.hpp"
#include "platform/audio/LoopMixer.hpp"
#include "platform/base/Log.hpp"
#include "platform/base/QuietStderr.hpp"
#include "platform/scene/Registry.hpp"
#include "platform/scene/Time.hpp"

namespace swathe {
namespace {

constexpr int kChannels = 32;  // plenty of overlap for one-shots

struct DeviceSound {
  std::vector<uint8_t> bytes;  // in the device format; Mix_QuickLoad_RAW does not copy
  Mix_Chunk* chunk = nullptr;
};

struct AudioState {
  bool open = false;
  bool failed = false;  // tried and gave up: stay silent until Close()
  bool allowed = true;  // AllowDevice
  bool ownsSubsystem = false;
  int frequency = 0, channels = 0;
  uint16_t format = 0;
  float volume = 1;
  std::map<std::string, DeviceSound, std::less<>> sounds;
  std::vector<AudioPlay> log;
  uint64_t playSerial = 0;
  uint64_t channelSerial[kChannels] = {};  // which play each channel holds, to find the oldest
};

AudioState& State() {
  static AudioState state;
  return state;
}

// The looping voices and the global volume as the device's thread reads them.
LoopMixer& Loops() {
  static LoopMixer mixer;
  return mixer;
}
std::atomic<float> loopGain{1};

// The device's thread: the looping voices go out where the mixer's music
// would, under the one-shot channels it adds on top.
void MixLoops(void* /*user*/, uint8_t* stream, int bytes) {
  const AudioState& s = State();
  if (s.format != AUDIO_S16SYS || s.channels <= 0) return;
  const int samples = bytes / static_cast<int>(sizeof(int16_t));
  const int frames = samples / s.channels;
  thread_local std::vector<float> mix;
  mix.assign(static_cast<size_t>(frames) * s.channels, 0.0f);
  Loops().Mix(mix.data(), frames, s.channels, s.frequency, loopGain.load());
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  for (size_t i = 0; i < mix.size(); ++i)
    out[i] = static_cast<int16_t>(std::lround(std::clamp(mix[i], -1.0f, 1.0f) * 32767.0f));
}

int MixLevel(float v) {
  return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

void GiveUp(const std::string& why) {
  AudioState& s = State();
  s.failed = true;
  Log::Info("audio: no sound device (" + why + "), sounds are silent");
  if (s.ownsSubsystem) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s.ownsSubsystem = false;
  }
}

void FreeSounds() {
  Loops().StopAll();  // their clips are about to go
  AudioState& s = State();
  if (s.open) Mix_HaltChannel(-1);
  for (auto& [name, sound] : s.sounds) {
    if (sound.chunk) Mix_FreeChunk(sound.chunk);
  }
  s.sounds.clear();
}

// The clip's samples as 16-bit mono, converted to whatever the device opened with.
Mix_Chunk* SoundFor(const ClipData& clip) {
  AudioState& s = State();
  auto it = s.sounds.find(clip.name);
  if (it != s.sounds.end()) return it->second.chunk;
  std::vector<int16_t> pcm(clip.samples.size());
  for (size_t i = 0; i < pcm.size(); ++i) {
    pcm[i] = static_cast<int16_t>(std::lround(clip.samples[i] * 32767.0f));
  }
  SDL_AudioCVT cvt;
  const int built = SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, ClipData::kSampleRate, s.format,
                                      static_cast<uint8_t>(s.channels), s.frequency);
  if (built < 0) return nullptr;
  const size_t len = pcm.size() * sizeof(int16_t);
  DeviceSound sound;
  sound.bytes.resize(len * static_cast<size_t>(std::max(cvt.len_mult, 1)) + 16);
  std::copy_n(reinterpret_cast<const uint8_t*>(pcm.data()), len, sound.bytes.data());
  size_t outLen = len;
  if (built > 0) {
    cvt.buf = sound.bytes.data();
    cvt.len = static_cast<int>(len);
    if (SDL_ConvertAudio(&cvt) != 0) return nullptr;
    outLen = static_cast<size_t>(cvt.len_cvt);
  }
  sound.bytes.resize(outLen);
  sound.chunk = Mix_QuickLoad_RAW(sound.bytes.data(), static_cast<uint32_t>(outLen));
  if (!sound.chunk) return nullptr;
  Mix_Chunk* chunk = sound.chunk;
  s.sounds.emplace(clip.name, std::move(sound));  // the vector's buffer does not move
  return chunk;
}

}  // namespace

// Called by AudioClips when clips are replaced or dropped.
void ForgetDeviceSounds() { FreeSounds(); }

void Audio::PreferSilentDevice() { setenv("SDL_AUDIODRIVER", "dummy", /*overwrite=*/0); }

bool Audio::Open() {
  AudioState& s = State();
  if (s.open) return true;
  if (s.failed || !s.allowed) return false;
  // The device plays samples: clips that waited for it get theirs now.
  AudioClips::SynthesizeDeferred();
  // Without a sound card ALSA writes a page of its own errors to stderr;
  // the one line GiveUp logs says the same.
  int opened = -1;
  std::string why;
  {
    QuietStderr quiet;
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
      } else {
        s.ownsSubsystem = true;
      }
    }
    if (why.empty()) {
      opened = Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024);
      if (opened != 0) why = Mix_GetError();
    }
  }
  if (opened != 0) {
    GiveUp(why);
    return false;
  }
  int freq = 0, channels = 0;
  uint16_t format = 0;
  Mix_QuerySpec(&freq, &format, &channels);
  s.frequency = freq;
  s.format = format;
  s.channels = channels;
  Mix_AllocateChannels(kChannels);
  Mix_MasterVolume(MixLevel(s.volume));
  loopGain = s.volume;
  s.open = true;
  Mix_HookMusic(MixLoops, nullptr);
  return true;
}

void Audio::Close() {
  AudioState& s = State();
  FreeSounds();
  if (s.open) {
    Mix_HookMusic(nullptr, nullptr);
    Mix_CloseAudio();
  }
  if (s.ownsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s.open = false;
  s.failed = false;
  s.ownsSubsystem = false;
}

void Audio::AllowDevice(bool allowed) { State().allowed = allowed; }

bool Audio::isOpen() { return State().open; }

int Audio::Play(const ClipData& clip, float volumeScale, float sourceVolume) {
  AudioState& s = State();
  auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
  volumeScale = unit(volumeScale);
  const float volume = volumeScale * unit(sourceVolume);
  AudioPlay rec{clip.name, volumeScale, volume * s.volume, -1, Time::frameCount()};
  if (Open()) {
    if (Mix_Chunk* chunk = SoundFor(clip)) {
      // Pick the channel first so its level is set before the mixer sees it.
      int channel = -1;
      for (int c = 0; c < kChannels && channel < 0; ++c) {
        if (Mix_Playing(c) == 0) channel = c;
      }
      if (channel < 0) {  // all busy: the oldest play gives way
        channel = static_cast<int>(
            std::min_element(std::begin(s.channelSerial), std::end(s.channelSerial)) -
            std::begin(s.channelSerial));
      }
      Mix_HaltChannel(channel);
      Mix_Volume(channel, MixLevel(volume));
      rec.channel = Mix_PlayChannel(channel, chunk, 0);
      if (rec.channel >= 0) s.channelSerial[rec.channel] = ++s.playSerial;
    }
  }
  s.log.push_back(rec);
  return rec.channel;
}

void Audio::StopAll() {
  if (State().open) Mix_HaltChannel(-1);
}

int Audio::PlayingCount() { return State().open ? Mix_Playing(-1) : 0; }

float Audio::ChannelVolume(int channel) {
  const AudioState& s = State();
  if (!s.open || channel < 0 || channel >= kChannels) return 0;
  return static_cast<float>(Mix_Volume(channel, -1)) / MIX_MAX_VOLUME *
         static_cast<float>(Mix_MasterVolume(-1)) / MIX_MAX_VOLUME;
}

int Audio::StartLoop(const ClipData& clip, float volume, float pitch) {
  Open();
  return Loops().Start(clip, volume, pitch);
}
void Audio::SetLoop(int voice, float volume, float pitch) { Loops().Set(voice, volume, pitch); }
void Audio::StopLoop(int voice) { Loops().Stop(voice); }
LoopVoiceState Audio::Loop(int voice) { return Loops().State(voice); }
int Audio::LoopCount() { return Loops().PlayingCount(); }

const std::vector<AudioPlay>& Audio::PlayLog() { return State().log; }

size_t Audio::PlayCount(std::string_view clip) {
  const auto& log = State().log;
  return static_cast<size_t>(
      std::count_if(log.begin(), log.end(), [clip](const AudioPlay& p) { return p.clip == clip; }));
}

void Audio::ClearPlayLog() { State().log.clear(); }

void AudioListener::SetVolume(float volume) {
  AudioState& s = State();
  s.volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
  if (s.open) Mix_MasterVolume(MixLevel(s.volume));
  loopGain = s.volume;
}

float AudioListener::volume() { return State().volume; }

void AudioSource::PlayOneShot(const AudioClip& clip, float volumeScale) {
  if (clip.empty()) return;
  const ClipData* data = clip.data();
  if (!data) {
    Log::Error("AudioSource: no sound clip named \"" + clip.name() + "\"");
    return;
  }
  Audio::Play(*data, volumeScale, volume);
}

void RegisterAudioComponents() {
  ComponentRegistry::Register<AudioSource>("AudioSource");
  ComponentRegistry::Register<AudioListener>("AudioListener");
}

}  // namespace swathe
