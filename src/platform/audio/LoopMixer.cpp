/*
 * Mix adds the looping voices into a buffer the caller supplies, while the other calls start,
 * retarget, drop or look up voices by id. Each takes the same mutex, so a change lands between two
 * Mix calls and never inside one. Set only writes targets; Mix moves the current values toward
 * them frame by frame. Because output is added, the buffer must already hold valid samples.
 */
#include "platform/audio/LoopMixer.hpp"

#include <algorithm>
#include <cmath>

namespace swathe {
namespace {

// NaN would pass through clamp unchanged, so a non-finite volume becomes silence.
float Unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
float Rate(float p) { return std::isfinite(p) ? std::clamp(p, 0.05f, 8.0f) : 1.0f; }

constexpr float kGlideSeconds = 0.02f;  // a volume or pitch change takes this long

}  // namespace

int LoopMixer::Start(const ClipData& clip, float volume, float pitch) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice v;
  v.id = nextId_++;
  v.clip = &clip;
  v.volume = Unit(volume);
  v.pitch = Rate(pitch);
  v.currentVolume = 0;  // fades in: no click at the start
  v.currentPitch = v.pitch;
  voices_.push_back(v);
  return v.id;
}

void LoopMixer::Set(int voice, float volume, float pitch) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Voice& v : voices_) {
    if (v.id != voice) continue;
    v.volume = Unit(volume);
    v.pitch = Rate(pitch);
  }
}

void LoopMixer::Stop(int voice) {
  std::lock_guard<std::mutex> lock(mutex_);
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                               [voice](const Voice& v) { return v.id == voice; }),
                voices_.end());
}

void LoopMixer::StopAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  voices_.clear();
}

LoopVoiceState LoopMixer::State(int voice) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Voice& v : voices_) {
    if (v.id == voice) return {v.clip->name, v.volume, v.pitch, true};
  }
  return {};
}

int LoopMixer::PlayingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(voices_.size());
}

void LoopMixer::Mix(float* out, int frames, int channels, int rate, float gain) {
  if (frames <= 0 || channels <= 0 || rate <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // The share of the remaining gap closed per frame: at 48000 frames per second, 1/960. The cap at
  // 1 stops very low rates from overshooting the target.
  const float glide = std::min(1.0f, 1.0f / (kGlideSeconds * static_cast<float>(rate)));
  for (Voice& v : voices_) {
    const std::vector<float>& s = v.clip->samples;
    // An empty clip has no s[0] to read. Its voice stays listed and still counts in PlayingCount.
    if (s.empty()) continue;
    const double length = static_cast<double>(s.size());
    const double step = static_cast<double>(ClipData::kSampleRate) / rate;
    for (int f = 0; f < frames; ++f) {
      v.currentVolume += (v.volume - v.currentVolume) * glide;
      v.currentPitch += (v.pitch - v.currentPitch) * glide;
      // Linear interpolation between neighbouring samples, wrapping round.
      const size_t i = static_cast<size_t>(v.position);
      const float t = static_cast<float>(v.position - static_cast<double>(i));
      // At position 2.25 this blends s[2] and s[3] with t = 0.25; the last sample blends with
      // s[0].
      const float a = s[i], b = s[i + 1 < s.size() ? i + 1 : 0];
      const float value = (a + (b - a) * t) * v.currentVolume * gain;
      for (int c = 0; c < channels; ++c) out[f * channels + c] += value;
      v.position += step * v.currentPitch;
      // fmod, not one subtraction: a step can be longer than a very short clip, and the index
      // above needs position below length.
      if (v.position >= length) v.position = std::fmod(v.position, length);
    }
  }
}

}  // namespace swathe
