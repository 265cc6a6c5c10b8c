// Clip synthesis, the recipe file and the clip-name check.
#include "platform/audio/AudioClip.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>

namespace swathe {

void ForgetDeviceSounds();  // Audio.cpp: chunks made from the clips

namespace {

using json = nlohmann::json;

// Stable addresses: AudioClip lookups hand out pointers into this map.
std::map<std::string, std::unique_ptr<ClipData>, std::less<>>& Clips() {
  static std::map<std::string, std::unique_ptr<ClipData>, std::less<>> clips;
  return clips;
}

constexpr float kMaxDuration = 10.0f;  // longer recipes are a data mistake
constexpr float kMaxFrequency = 20000.0f;

float WaveAt(Wave wave, double phase, uint32_t& noise) {
  const double frac = phase - std::floor(phase);
  switch (wave) {
    case Wave::Sine:
      return static_cast<float>(std::sin(2.0 * std::numbers::pi * frac));
    case Wave::Square:
      return frac < 0.5 ? 1.0f : -1.0f;
    case Wave::Saw:
      return static_cast<float>(2.0 * frac - 1.0);
    case Wave::Triangle:
      return static_cast<float>(frac < 0.5 ? 4.0 * frac - 1.0 : 3.0 - 4.0 * frac);
    case Wave::Noise:
      noise = noise * 1664525u + 1013904223u;
      return static_cast<float>(noise >> 8) / static_cast<float>(1u << 23) - 1.0f;
  }
  return 0;
}

std::optional<Wave> WaveFromName(const std::string& s) {
  if (s == "sine") return Wave::Sine;
  if (s == "square") return Wave::Square;
  if (s == "saw") return Wave::Saw;
  if (s == "triangle") return Wave::Triangle;
  if (s == "noise") return Wave::Noise;
  return std::nullopt;
}

// Reads one part; returns an error text or empty.
std::string ReadPart(const json& j, ClipPart& part) {
  if (!j.is_object()) return "expected an object";
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    if (key == "wave") {
      if (!v.is_string()) return "\"wave\" must be a text";
      auto w = WaveFromName(v.get<std::string>());
      if (!w)
        return "unknown wave \"" + v.get<std::string>() + "\" (sine, square, saw, triangle, noise)";
      part.wave = *w;
      continue;
    }
    if (key == "layer") {
      if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 7)
        return "\"layer\" must be a whole number from 0 to 7";
      part.layer = v.get<int>();
      continue;
    }
    float* target = key == "freqStart"  ? &part.freqStart
                    : key == "freqEnd"  ? &part.freqEnd
                    : key == "duration" ? &part.duration
                    : key == "attack"   ? &part.attack
                    : key == "decay"    ? &part.decay
                    : key == "volume"   ? &part.volume
                    : key == "tremolo"  ? &part.tremolo
                    : key == "tremoloDepth" ? &part.tremoloDepth
                    : key == "lowpass"  ? &part.lowpass
                                        : nullptr;
    if (!target) return "unknown field \"" + key + "\"";
    if (!v.is_number() || !std::isfinite(v.get<double>()))
      return "\"" + key + "\" must be a number";
    *target = v.get<float>();
    if (key == "freqStart" && !j.contains("freqEnd")) part.freqEnd = part.freqStart;
  }
  if (part.duration <= 0 || part.duration > kMaxDuration)
    return "duration must be in (0, 10] seconds";
  if (part.freqStart < 0 || part.freqEnd < 0 || part.freqStart > kMaxFrequency ||
      part.freqEnd > kMaxFrequency) {
    return "frequencies must be in [0, 20000] Hz";
  }
  if (part.attack < 0 || part.decay < 0) return "attack and decay must not be negative";
  if (part.volume < 0 || part.volume > 1) return "volume must be in [0, 1]";
  if (part.tremolo < 0 || part.tremolo > 1000) return "tremolo must be in [0, 1000] Hz";
  if (part.tremoloDepth < 0 || part.tremoloDepth > 1) return "tremoloDepth must be in [0, 1]";
  if (part.lowpass < 0 || part.lowpass > kMaxFrequency) return "lowpass must be in [0, 20000] Hz";
  return {};
}

}  // namespace

std::vector<float> SynthesizeClip(const std::vector<ClipPart>& parts) {
  std::vector<float> out;
  uint32_t noise = 0x5eed1234u;
  int layers = 0;
  for (const ClipPart& p : parts) layers = std::max(layers, p.layer + 1);
  for (int layer = 0; layer < layers; ++layer) {
    size_t at = 0;  // where this layer's next part starts
    for (const ClipPart& p : parts) {
      if (p.layer != layer) continue;
      const size_t n = static_cast<size_t>(std::lround(p.duration * ClipData::kSampleRate));
      const double rate = ClipData::kSampleRate;
      const float attack = std::min(p.attack, p.duration);
      const float decay = std::min(p.decay, p.duration - attack);
      // One-pole low-pass: each sample moves this share of the way to the wave.
      const float smooth =
          p.lowpass > 0
              ? 1.0f - std::exp(static_cast<float>(-2.0 * std::numbers::pi * p.lowpass / rate))
              : 1.0f;
      float filtered = 0;
      double phase = 0;
      if (out.size() < at + n) out.resize(at + n, 0.0f);
      for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i / rate);
        const float u = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        const float freq = p.freqStart + (p.freqEnd - p.freqStart) * u;
        float env = 1;
        if (attack > 0 && t < attack) env = t / attack;
        const float left = p.duration - t;
        if (decay > 0 && left < decay) env = std::min(env, std::max(left, 0.0f) / decay);
        if (p.tremolo > 0) {
          // At its dip when the part starts, so a loop's seam falls in a quiet moment.
          const double cycle = std::cos(2.0 * std::numbers::pi * p.tremolo * t);
          env *= 1.0f - p.tremoloDepth * static_cast<float>(0.5 * (1.0 + cycle));
        }
        filtered += (WaveAt(p.wave, phase, noise) - filtered) * smooth;
        float& sample = out[at + i];
        sample = std::clamp(sample + filtered * env * p.volume, -1.0f, 1.0f);
        phase += freq / rate;
      }
      at += n;
    }
  }
  return out;
}

std::optional<std::string> AudioClips::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return path + ": cannot read the file";
  std::stringstream ss;
  ss << in.rdbuf();
  return LoadText(ss.str(), path);
}

std::optional<std::string> AudioClips::LoadText(std::string_view text, const std::string& file) {
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) return file + ": not valid JSON";
  if (!root.is_object()) return file + ": expected an object of clip recipes";
  std::vector<std::pair<std::string, std::vector<ClipPart>>> recipes;
  for (auto it = root.begin(); it != root.end(); ++it) {
    const json& r = it.value();
    std::vector<ClipPart> parts;
    std::string err;
    if (r.is_object() && r.contains("parts")) {
      const json& list = r["parts"];
      if (r.size() != 1 || !list.is_array() || list.empty()) {
        err = "\"parts\" must be the only field and a non-empty list";
      }
      for (size_t i = 0; err.empty() && i < list.size(); ++i) {
        parts.emplace_back();
        err = ReadPart(list[i], parts.back());
        if (!err.empty()) err = "part " + std::to_string(i) + ": " + err;
      }
    } else {
      parts.emplace_back();
      err = ReadPart(r, parts.back());
    }
    if (!err.empty()) return file + ": clip \"" + it.key() + "\": " + err;
    recipes.emplace_back(it.key(), std::move(parts));
  }
  for (auto& [name, parts] : recipes) Add(name, parts);
  return std::nullopt;
}

const ClipData* AudioClips::Add(std::string name, const std::vector<ClipPart>& parts) {
  auto clip = std::make_unique<ClipData>();
  clip->name = name;
  clip->samples = SynthesizeClip(parts);
  auto& slot = Clips()[name];
  if (slot) ForgetDeviceSounds();  // a replaced clip must not keep its old sound
  slot = std::move(clip);
  return slot.get();
}

const ClipData* AudioClips::Find(std::string_view name) {
  auto& clips = Clips();
  auto it = clips.find(name);
  return it == clips.end() ? nullptr : it->second.get();
}

std::vector<std::string> AudioClips::Names() {
  std::vector<std::string> out;
  for (const auto& [name, clip] : Clips()) out.push_back(name);
  return out;
}

void AudioClips::Clear() {
  ForgetDeviceSounds();
  Clips().clear();
}

const AssetKind& AudioClip::Kind() {
  static const AssetKind kind{"sound clip", &AudioClips::Exists};
  return kind;
}

}  // namespace swathe
