// Sound clips made in code. Each clip is synthesized once, at load, from a short
// recipe in the data (assets/sounds.json), so the game ships no sound files:
//
//   "levelCheck": { "wave": "square", "freqStart": 660, "freqEnd": 990,
//                   "duration": 0.18, "attack": 0.005, "decay": 0.08, "volume": 0.6 }
//   "levelWin":   { "parts": [ {...}, {...}, {...} ] }   // played one after another
//
// Waves: sine, square, saw, triangle, noise. The pitch slides linearly from
// freqStart to freqEnd; the level rises over `attack` seconds and falls to zero
// over the last `decay` seconds. Optional: "tremolo" (Hz) with "tremoloDepth"
// (0..1) pulses the level; "lowpass" (Hz) softens the wave (noise into a
// swish); "layer" (0, 1, ...) puts a part on a track of its own: the parts of
// one layer play one after another, and the layers sound together (a tune
// over a bass line). A loop is seamless when its tremolo and its waves
// complete whole cycles in the clip's length. Noise comes from a fixed-seed generator of its
// own, so loading clips never moves the game's random source.
//
// AudioClip is the field type components declare for a clip: the data holds
// the clip's name, checked against the loaded clips when templates are linked
// (so load the clips first).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/Fields.hpp"

namespace swathe {

enum class Wave { Sine, Square, Saw, Triangle, Noise };

struct ClipPart {
  Wave wave = Wave::Sine;
  float freqStart = 440;
  float freqEnd = 440;
  float duration = 0.2f;   // seconds
  float attack = 0.01f;    // seconds
  float decay = 0.1f;      // seconds
  float volume = 1;        // 0..1
  float tremolo = 0;       // Hz; 0 = a steady level
  float tremoloDepth = 0;  // 0..1: how far the level dips
  float lowpass = 0;       // Hz; 0 = unfiltered
  int layer = 0;
};

// A synthesized clip: mono float samples at kSampleRate.
struct ClipData {
  static constexpr int kSampleRate = 44100;
  std::string name;
  std::vector<float> samples;    // empty until synthesized (see AudioClips::DeferSynthesis)
  std::vector<ClipPart> recipe;  // kept while the samples wait to be made
  float duration() const;
};

// Renders a recipe (its parts in sequence) into samples in -1..1.
std::vector<float> SynthesizeClip(const std::vector<ClipPart>& parts);

// The loaded clips, by name. Clips never move once loaded until Clear().
class AudioClips {
 public:
  // Parses a recipe file ({ name: recipe, ... }) and synthesizes every clip.
  // On error nothing is added and the message names the file and the clip.
  static std::optional<std::string> LoadFile(const std::string& path);
  static std::optional<std::string> LoadText(std::string_view json, const std::string& file);
  static const ClipData* Add(std::string name, const std::vector<ClipPart>& parts);
  static const ClipData* Find(std::string_view name);
  static bool Exists(std::string_view name) { return Find(name) != nullptr; }
  static std::vector<std::string> Names();
  // Drops every clip (and the sounds the device made of them).
  static void Clear();
  // With true, clips added from now on keep their recipe and get their samples
  // only from SynthesizeDeferred (the sound device calls it when it opens): a
  // run without sound makes none. False (the default) synthesizes at once.
  static void DeferSynthesis(bool defer);
  // Makes the samples of every clip still waiting for them.
  static void SynthesizeDeferred();
};

// Field type: a clip named in the data. An empty name is "no clip".
class AudioClip {
 public:
  AudioClip() = default;
  AudioClip(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  bool empty() const { return name_.empty(); }
  // The clip, or null when unnamed or unknown.
  const ClipData* data() const { return AudioClips::Find(name_); }

  // Field reflection: read and written as the clip's name.
  std::string& AssetName() { return name_; }
  static const AssetKind& Kind();

 private:
  std::string name_;
};

}  // namespace swathe
