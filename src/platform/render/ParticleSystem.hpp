// ParticleSystem: pooled particles for effects (bursts, sprays, confetti).
// Particles leave along the object's +z inside a cone (or in all directions
// from a sphere), fall with a share of gravity, and shift from startColor to
// endColor and from their size to size x endSizeScale over their life.
//
// Play starts emission (a playing system keeps playing; Stop then Play
// replays from the start), Stop ends emission and lets live particles finish
// (Stop(true) also clears them), Clear removes live particles. isPlaying()
// follows game time alone, so it reads the same with or without a renderer:
// true from Play until Stop, or for a system that does not loop until its
// duration plus the longest particle life has passed. A finished system stays
// idle; whoever owns it returns it to a pool.
//
// The particle simulation runs in the renderer (Simulate), with a random
// source of its own, so effects never disturb the game's random draws.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/Fields.hpp"

namespace swathe {

enum class ParticleShape { Cone, Sphere };
template <>
struct EnumNames<ParticleShape> {
  static constexpr const char* names[] = {"Cone", "Sphere"};
};

struct ParticleBurst {
  float time = 0;  // seconds after the start of each cycle
  int count = 10;
  void Fields(FieldVisitor& v) {
    v("time", time, FieldRange{0, 3600});
    v("count", count, FieldRange{0, 10000});
  }
};

class ParticleSystem : public Component {
 public:
  float duration = 1;
  bool loop = false;
  bool playOnAwake = true;
  float startDelay = 0;
  Vec2 startLifetime{0.6f, 1.0f};  // min, max seconds
  Vec2 startSpeed{2, 4};
  Vec2 startSize{0.15f, 0.3f};
  Color startColor{1, 1, 1, 1};
  Color endColor{1, 1, 1, 0};
  std::vector<Color> palette;  // when set, each particle's colour is one of these times the fade
  float endSizeScale = 1;
  float gravityModifier = 0;  // share of world gravity (9.81 down)
  float drag = 0;             // velocity lost per second, as a fraction
  float rateOverTime = 10;    // particles per second while emitting
  std::vector<ParticleBurst> bursts;
  ParticleShape shape = ParticleShape::Cone;
  float angle = 25;  // cone half angle, degrees
  float radius = 0.1f;
  int maxParticles = 64;
  bool worldSpace = true;  // false: particles move with the object

  struct Particle {
    Vec3 position;  // world, or local when !worldSpace
    Vec3 velocity;
    float age;
    float lifetime;
    float size;
    Color tint;
  };

  ParticleSystem();
  ParticleSystem(const ParticleSystem& other);
  ~ParticleSystem() override;

  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

  void Play();
  void Stop(bool clear = false);
  void Clear();
  bool isPlaying() const;
  bool isEmitting() const { return playing_; }
  // Emits `count` particles now (bounded by the pool).
  void Emit(int count);
  int particleCount() const { return alive_; }
  // Pool capacity in use; it grows to maxParticles once and is then reused.
  size_t poolSize() const { return pool_.size(); }

  // Renderer side: advances emission and particles by `dt` seconds.
  void Simulate(float dt);
  const Particle* particles() const { return pool_.data(); }

 private:
  float Random01();
  float RandomRange(const Vec2& r) { return r.x + (r.y - r.x) * Random01(); }

  bool playing_ = false;
  double playStart_ = 0;
  float time_ = 0;  // seconds of emission since Play, advanced by Simulate
  float emitCarry_ = 0;
  uint32_t rng_;
  int alive_ = 0;
  std::vector<Particle> pool_;
};

}  // namespace swathe
