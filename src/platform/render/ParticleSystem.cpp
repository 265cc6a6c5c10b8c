// ParticleSystem component: emission, pooled particles, simulation.
#include "platform/render/ParticleSystem.hpp"

#include <algorithm>
#include <cmath>

#include "platform/render/RenderWorld.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Time.hpp"

namespace swathe {
namespace {
// Emits and moves the particles of one effect, in a pool whose first alive_ entries are the live
// ones. Play restarts the emission clock and Stop ends emission; Simulate ages and moves the live
// particles, then works out how many new ones the step owes and has Emit make them. isPlaying
// reads game time instead, so it does not depend on Simulate. Each system draws from its own
// generator, whose seed is forced odd because a zero state would yield nothing but zeros.
uint32_t NextSeed() {
  // Seeds follow creation order, so a replayed run draws the same effects.
  static uint32_t counter = 0x2545F491u;
  counter = counter * 1664525u + 1013904223u;
  return counter | 1u;
}
constexpr int kPoolLimit = 4096;
}  // namespace

ParticleSystem::ParticleSystem() : rng_(NextSeed()) {}

// Copies the settings but no running state: the copy starts stopped, with an empty pool and a seed
// of its own. A new setting has to be added here and in Fields.
ParticleSystem::ParticleSystem(const ParticleSystem& o)
    : Component(o),
      duration(o.duration),
      loop(o.loop),
      playOnAwake(o.playOnAwake),
      startDelay(o.startDelay),
      startLifetime(o.startLifetime),
      startSpeed(o.startSpeed),
      startSize(o.startSize),
      startColor(o.startColor),
      endColor(o.endColor),
      palette(o.palette),
      endSizeScale(o.endSizeScale),
      gravityModifier(o.gravityModifier),
      drag(o.drag),
      rateOverTime(o.rateOverTime),
      bursts(o.bursts),
      shape(o.shape),
      angle(o.angle),
      radius(o.radius),
      maxParticles(o.maxParticles),
      worldSpace(o.worldSpace),
      rng_(NextSeed()) {}

ParticleSystem::~ParticleSystem() { RenderWorld::Remove(RenderWorld::Get().particles, this); }

void ParticleSystem::Fields(FieldVisitor& v) {
  Component::Fields(v);
  v("duration", duration, FieldRange{0, 3600});
  v("loop", loop);
  v("playOnAwake", playOnAwake);
  v("startDelay", startDelay, FieldRange{0, 3600});
  v("startLifetime", startLifetime, FieldRange{0, 3600});
  v("startSpeed", startSpeed);
  v("startSize", startSize, FieldRange{0, 1000});
  v("startColor", startColor);
  v("endColor", endColor);
  v("palette", palette);
  v("endSizeScale", endSizeScale);
  v("gravityModifier", gravityModifier);
  v("drag", drag);
  v("rateOverTime", rateOverTime, FieldRange{0, 10000});
  v("bursts", bursts);
  v("shape", shape);
  v("angle", angle, FieldRange{0, 180});
  v("radius", radius, FieldRange{0, 1000});
  v("maxParticles", maxParticles, FieldRange{0, 10000});
  v("worldSpace", worldSpace);
}

void ParticleSystem::OnEnable() {
  RenderWorld::Add(RenderWorld::Get().particles, this);
  if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
  // An effect put back in its pool comes out clean.
  playing_ = false;
  alive_ = 0;
  RenderWorld::Remove(RenderWorld::Get().particles, this);
}

void ParticleSystem::Play() {
  // playing_ stays set after a non-looping run has ended, so a replay needs Stop first.
  if (playing_) return;
  playing_ = true;
  playStart_ = Time::timeAsDouble();
  time_ = 0;
  emitCarry_ = 0;
}

void ParticleSystem::Stop(bool clear) {
  playing_ = false;
  if (clear) Clear();
}

void ParticleSystem::Clear() { alive_ = 0; }

bool ParticleSystem::isPlaying() const {
  if (!playing_) return false;
  if (loop) return true;
  // Covers the longest life a particle can draw: with the defaults, 0 + 1 + 1.0 gives 2 seconds.
  const double end =
      static_cast<double>(startDelay) + duration + std::max(startLifetime.x, startLifetime.y);
  return Time::timeAsDouble() - playStart_ < end;
}

// An xorshift step, of which the low 24 bits are scaled to 0..1 with both ends included.
float ParticleSystem::Random01() {
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  return static_cast<float>(rng_ & 0xFFFFFF) / 16777215.0f;
}

void ParticleSystem::Emit(int count) {
  const int cap = std::clamp(maxParticles, 0, kPoolLimit);
  if (count <= 0 || cap == 0) return;
  if (pool_.size() < static_cast<size_t>(cap)) pool_.resize(static_cast<size_t>(cap));
  const Transform& t = transform();
  const Vec3 origin = worldSpace ? t.position() : Vec3(0);
  const Quat rot = worldSpace ? t.rotation() : Quat(1, 0, 0, 0);
  const float cosMax = std::cos(glm::radians(std::clamp(angle, 0.0f, 180.0f)));
  for (int i = 0; i < count && alive_ < cap; ++i) {
    Particle& p = pool_[static_cast<size_t>(alive_++)];
    Vec3 dir, offset;
    const float phi = 6.2831853f * Random01();
    if (shape == ParticleShape::Sphere) {
      const float z = 2 * Random01() - 1;
      const float s = std::sqrt(std::max(0.0f, 1 - z * z));
      dir = {s * std::cos(phi), s * std::sin(phi), z};
      offset = dir * (radius * Random01());
    } else {
      // Picking the cosine evenly spreads directions evenly over the cone's cap instead of
      // crowding them round +z; at 25 degrees it runs from about 0.906 to 1.
      const float cz = 1 - (1 - cosMax) * Random01();
      const float s = std::sqrt(std::max(0.0f, 1 - cz * cz));
      dir = {s * std::cos(phi), s * std::sin(phi), cz};
      const float r = radius * std::sqrt(Random01());
      offset = {r * std::cos(phi), r * std::sin(phi), 0};
    }
    p.position = origin + rot * offset;
    p.velocity = rot * dir * RandomRange(startSpeed);
    p.age = 0;
    p.lifetime = std::max(RandomRange(startLifetime), 0.01f);
    p.size = RandomRange(startSize);
    // Random01 can return exactly 1, which for a palette of 3 would give index 3; the min brings
    // it back to 2.
    p.tint = palette.empty()
                 ? Color{1, 1, 1, 1}
                 : palette[std::min(
                       palette.size() - 1,
                       static_cast<size_t>(Random01() * static_cast<float>(palette.size())))];
  }
}

void ParticleSystem::Simulate(float dt) {
  if (dt < 0) dt = 0;
  // Particles first, so the ones emitted below start at their origin.
  Vec3 gravity{0, -9.81f * gravityModifier, 0};
  // Local particles turn with the object, so world down is first brought into its space.
  if (!worldSpace) gravity = glm::inverse(transform().rotation()) * gravity;
  // Held at 0 or above, or a large drag would reverse the motion: drag 20 over 0.1 s gives -1
  // before the max.
  const float keep = std::max(0.0f, 1 - drag * dt);
  for (int i = 0; i < alive_;) {
    Particle& p = pool_[static_cast<size_t>(i)];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // The last live particle fills the hole, and i stays put so that one is still aged and moved
      // in this step.
      p = pool_[static_cast<size_t>(--alive_)];
      continue;
    }
    p.velocity = (p.velocity + gravity * dt) * keep;
    p.position += p.velocity * dt;
    ++i;
  }
  if (!playing_) return;
  const float prev = time_ - startDelay;
  time_ += dt;
  const float now = time_ - startDelay;
  if (now < 0 || duration <= 0) return;
  if (!loop && prev >= duration) return;
  const float from = std::max(prev, 0.0f);
  const float to = loop ? now : std::min(now, duration);
  if (to > from && rateOverTime > 0) {
    // The fraction left over carries to the next step: at 10 per second and steps of 0.016 s the
    // carry grows by 0.16, so the seventh step emits one and keeps 0.12.
    emitCarry_ += rateOverTime * (to - from);
    const int n = static_cast<int>(emitCarry_);
    emitCarry_ -= static_cast<float>(n);
    Emit(n);
  }
  // Bursts at (cycle * duration + burst time) inside [prev, now).
  const int firstCycle = loop ? static_cast<int>(std::floor(from / duration)) : 0;
  // Bounded, so a looping system with a tiny duration cannot stall a frame.
  const int lastCycle =
      loop ? std::min(static_cast<int>(std::floor(now / duration)), firstCycle + 64) : 0;
  for (int cycle = firstCycle; cycle <= lastCycle; ++cycle) {
    for (const ParticleBurst& b : bursts) {
      // In a looping system of duration 1, a burst at 0.25 falls at 2.25 in cycle 2, so it fires
      // in the step from 2.24 to 2.26.
      const float at = static_cast<float>(cycle) * duration + b.time;
      if (b.time <= duration && at >= from && at < now) Emit(b.count);
    }
  }
}

}  // namespace swathe
