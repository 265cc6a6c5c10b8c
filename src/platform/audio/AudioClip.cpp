// Clip synthesis, the recipe file and the clip-name check.
#include "platform/audio/AudioClip.hpp"

#include <fmt/format.h>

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

// A part longer than this is a data mistake.
constexpr double kMaxDuration = 10;
constexpr double kMaxFrequency = 20000;
// Every clip is synthesized at start-up and kept in memory (44100 floats a
// second): these keep a recipe file from costing more than a moment and a few
// tens of megabytes, whatever it holds.
constexpr double kMaxClipSeconds = 60;    // all parts of one recipe together
constexpr double kMaxTotalSeconds = 180;  // every clip of the file together
constexpr size_t kMaxClips = 100;
constexpr size_t kMaxParts = 1000;  // parts of one recipe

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

// The number of a part's field, checked against its range as the text's own
// double (a value beyond float range must not be converted first).
struct NumberField {
  const char* key;
  float ClipPart::*member;
  double min, max;
  bool minOpen;  // the minimum itself is not allowed
  const char* unit;
};
constexpr NumberField kNumberFields[] = {
    {"freqStart", &ClipPart::freqStart, 0, kMaxFrequency, false, "Hz"},
    {"freqEnd", &ClipPart::freqEnd, 0, kMaxFrequency, false, "Hz"},
    {"duration", &ClipPart::duration, 0, kMaxDuration, true, "seconds"},
    {"attack", &ClipPart::attack, 0, kMaxDuration, false, "seconds"},
    {"decay", &ClipPart::decay, 0, kMaxDuration, false, "seconds"},
    {"volume", &ClipPart::volume, 0, 1, false, ""},
    {"tremolo", &ClipPart::tremolo, 0, 1000, false, "Hz"},
    {"tremoloDepth", &ClipPart::tremoloDepth, 0, 1, false, ""},
    {"lowpass", &ClipPart::lowpass, 0, kMaxFrequency, false, "Hz"},
};

std::string RangeText(const NumberField& f) {
  const std::string unit = *f.unit ? std::string(" ") + f.unit : "";
  if (f.minOpen) return fmt::format("more than {} and at most {}{}", f.min, f.max, unit);
  return fmt::format("from {} to {}{}", f.min, f.max, unit);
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
    const NumberField* field = nullptr;
    for (const NumberField& f : kNumberFields)
      if (key == f.key) field = &f;
    if (!field) return "unknown field \"" + key + "\"";
    if (!v.is_number()) return "\"" + key + "\" must be a number";
    const double d = v.get<double>();
    if (!(d >= field->min && d <= field->max) || (field->minOpen && d == field->min))
      return fmt::format("\"{}\" must be {}, not {}", key, RangeText(*field), v.dump());
    part.*field->member = static_cast<float>(d);
    if (key == "freqStart" && !j.contains("freqEnd")) part.freqEnd = part.freqStart;
  }
  return {};
}

}  // namespace

std::vector<float> SynthesizeClip(const std::vector<ClipPart>& parts) {
  auto samplesOf = [](const ClipPart& p) {
    return static_cast<size_t>(std::lround(p.duration * ClipData::kSampleRate));
  };
  // Sized once by the longest layer: growing part by part would copy the clip again for every part.
  std::vector<size_t> layerLength(8, 0);
  for (const ClipPart& p : parts)
    layerLength[static_cast<size_t>(std::clamp(p.layer, 0, 7))] += samplesOf(p);
  std::vector<float> out(*std::max_element(layerLength.begin(), layerLength.end()), 0.0f);
  uint32_t noise = 0x5eed1234u;
  int layers = 0;
  for (const ClipPart& p : parts) layers = std::max(layers, p.layer + 1);
  for (int layer = 0; layer < layers; ++layer) {
    size_t at = 0;  // where this layer's next part starts
    for (const ClipPart& p : parts) {
      if (p.layer != layer) continue;
      const size_t n = samplesOf(p);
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
  json root;
  try {
    root = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    // The library's message names the line and the column.
    const std::string msg = e.what();
    const size_t at = msg.find("parse error");
    return file + ": not valid JSON: " + (at == std::string::npos ? msg : msg.substr(at));
  } catch (const json::exception& e) {
    // A number beyond what a double holds (1e400) is not a syntax error but is as unusable.
    return file + ": not valid JSON: " + e.what();
  }
  if (!root.is_object()) return file + ": expected an object of clip recipes";
  if (root.size() > kMaxClips)
    return fmt::format("{}: {} clips; a recipe file holds at most {}", file, root.size(),
                       kMaxClips);
  std::vector<std::pair<std::string, std::vector<ClipPart>>> recipes;
  double totalSeconds = 0;
  for (auto it = root.begin(); it != root.end(); ++it) {
    const json& r = it.value();
    std::vector<ClipPart> parts;
    std::string err;
    if (r.is_object() && r.contains("parts")) {
      const json& list = r["parts"];
      if (r.size() != 1 || !list.is_array() || list.empty()) {
        err = "\"parts\" must be the only field and a non-empty list";
      } else if (list.size() > kMaxParts) {
        err = fmt::format("{} parts; a clip has at most {}", list.size(), kMaxParts);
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
    double seconds = 0;
    for (const ClipPart& p : parts) seconds += p.duration;
    if (err.empty() && seconds > kMaxClipSeconds)
      err = fmt::format("its parts last {:.1f} seconds; a clip lasts at most {} seconds", seconds,
                        kMaxClipSeconds);
    if (!err.empty()) return file + ": clip \"" + it.key() + "\": " + err;
    totalSeconds += seconds;
    if (totalSeconds > kMaxTotalSeconds)
      return fmt::format(
          "{}: clip \"{}\": the clips up to this one last {:.1f} seconds; all clips together "
          "last at most {} seconds",
          file, it.key(), totalSeconds, kMaxTotalSeconds);
    recipes.emplace_back(it.key(), std::move(parts));
  }
  for (auto& [name, parts] : recipes) Add(name, parts);
  return std::nullopt;
}

namespace {
bool& Deferring() {
  static bool defer = false;
  return defer;
}
}  // namespace

float ClipData::duration() const {
  if (!samples.empty() || recipe.empty()) return static_cast<float>(samples.size()) / kSampleRate;
  float seconds = 0;
  for (const ClipPart& p : recipe) seconds += p.duration;
  return seconds;
}

void AudioClips::DeferSynthesis(bool defer) { Deferring() = defer; }

void AudioClips::SynthesizeDeferred() {
  for (auto& [name, clip] : Clips()) {
    if (clip->recipe.empty()) continue;
    clip->samples = SynthesizeClip(clip->recipe);
    clip->recipe.clear();
  }
}

const ClipData* AudioClips::Add(std::string name, const std::vector<ClipPart>& parts) {
  auto clip = std::make_unique<ClipData>();
  clip->name = name;
  if (Deferring())
    clip->recipe = parts;
  else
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
