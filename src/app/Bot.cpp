#include "app/Bot.hpp"

#include <algorithm>
#include <cmath>

#include "app/App.hpp"
#include "core/GameManager.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/scene/Scene.hpp"
#include "track/Hazards.hpp"
#include "track/PlaneManager.hpp"
#include "track/WorldGrass.hpp"
#include "track/WorldPlane.hpp"
#include "vehicles/AIController.hpp"
#include "vehicles/EngineController.hpp"
#include "vehicles/PlayerAIManager.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {
namespace {

constexpr float kLookAhead = 16;  // units of track the bot reads ahead for crops
// Hazards are read further ahead: getting round a half-width bridge at the
// vehicle's side speed takes well over a second.
constexpr float kHazardLookAhead = 44;
constexpr float kCutterHalf = 1.3f;  // a little inside the cutter's 3-unit width
constexpr float kBodyHalf = 1.9f;    // vehicle and cutter half width, with a margin
constexpr float kLateralSpeed = PlayerController::kSideSpeed;
constexpr float kForwardSpeed = PlayerController::kForwardSpeed;
// Opponents: how far ahead the bot hunts them, how close its lane must come to
// one, and what a knock-out is worth against the crops of a lane.
constexpr float kHuntAhead = 24;
constexpr float kHitHalf = 1.0f;
constexpr float kKnockOutWorth = 150;
// The wheeled car's sideways speed toward its lane, units per second.
constexpr float kCarSideSpeed = 5;

}  // namespace

void Bot::RefreshSegments() {
  PlaneManager* pm = PlaneManager::Instance.Get();
  // Forget segments that left the live list or the scene.
  segments_.erase(std::remove_if(segments_.begin(), segments_.end(),
                                 [pm](const SegmentInfo& s) {
                                   if (!s.plane || !pm) return true;
                                   for (const Ref<WorldPlane>& r : pm->worldPlanes)
                                     if (r == s.plane) return false;
                                   return true;
                                 }),
                  segments_.end());
  if (!pm) return;
  for (const Ref<WorldPlane>& ref : pm->worldPlanes) {
    WorldPlane* plane = ref.Get();
    if (!plane) continue;
    bool known = false;
    for (const SegmentInfo& s : segments_) known |= s.plane == ref;
    if (known) continue;
    SegmentInfo info;
    info.plane = ref;
    info.z = plane->transform().position().z;
    // The segment hands over its hazards and rows: no walk over its crops.
    info.hazards = plane->HazardBounds();
    for (const Ref<WorldGrassLine>& row : plane->rows())
      if (row) info.rows.push_back(row);
    std::sort(info.rows.begin(), info.rows.end(),
              [](const Ref<WorldGrassLine>& a, const Ref<WorldGrassLine>& b) {
                return a->transform().position().z < b->transform().position().z;
              });
    segments_.push_back(std::move(info));
  }
}

void Bot::Read(const Vec3& p) {
  RefreshSegments();
  hazards_.clear();
  crops_.clear();
  for (const SegmentInfo& s : segments_) {
    if (s.z + 31 < p.z - 2 || s.z - 31 > p.z + kHazardLookAhead) continue;
    hazards_.insert(hazards_.end(), s.hazards.begin(), s.hazards.end());
    if (s.z + 31 < p.z || s.z - 31 > p.z + kLookAhead) continue;
    for (const Ref<WorldGrassLine>& ref : s.rows) {
      WorldGrassLine* row = ref.Get();
      if (!row) continue;  // passed rows go away
      const float rz = row->transform().position().z;
      if (rz < p.z + 0.5f) continue;
      if (rz > p.z + kLookAhead) break;
      GameObject* rg = row->gameObject();
      for (size_t i = 0; i < rg->childCount(); ++i) {
        GameObject* c = rg->child(i);
        if (c->activeSelf()) crops_.push_back(c->transform().position());
      }
    }
  }
}

void Bot::ReadOpponents(const Vec3& p) {
  targets_.clear();
  const PlayerAIManager* roster = PlayerAIManager::Instance.Get();
  if (!roster) return;
  for (const Ref<AIController>& ref : roster->playerAIs) {
    const AIController* ai = ref.Get();
    if (!ai || ai->isDamage || !ai->isClick) continue;
    const Vec3 o = ai->transform().position();
    // Contacts in the start zone do not count.
    if (o.z < AIController::kStartZoneEnd) continue;
    const float dz = o.z - p.z;
    // Alongside it is a sidestep away; ahead only one held back can be caught.
    const float rate = ai->IsThanPlayer ? AIController::kHeldRate : AIController::kRunRate;
    const float closing = kForwardSpeed - rate;
    if (dz < -1.5f || dz > kHuntAhead) continue;
    if (dz > 2.5f && closing <= 0) continue;
    targets_.push_back({o, closing});
  }
}

std::array<float, Bot::kLanes> Bot::ScoreLanes(const Vec3& p, const std::vector<Target>& targets,
                                               const std::vector<Vec3>& crops,
                                               const std::vector<Box>& hazards) {
  // Each lane adds up its own terms in the same order (knock-outs, crops,
  // hazards), lane by lane as if scored alone, but a crop is tried only on the
  // few lanes within the cutter's reach of it.
  std::array<float, kLanes> score{};
  // An opponent this lane meets in time: the knock-out, nearer ones first.
  for (const Target& t : targets) {
    const float dz = std::max(0.0f, t.position.z - p.z);
    const float seconds = t.closing > 0 ? dz / t.closing : 0.3f;
    for (int k = 0; k < kLanes; ++k) {
      const float x = LaneX(k);
      if (std::abs(t.position.x - x) > kHitHalf) continue;
      if (std::abs(x - p.x) > kLateralSpeed * seconds + 0.5f) continue;
      score[k] += kKnockOutWorth * (1.0f + (kHuntAhead - dz) / kHuntAhead);
    }
  }
  // Crops the cutter would take in this lane, nearer rows counting more.
  // Narrows [first, last] to the lanes from `lo` to `hi` (track units), with
  // more than a lane of margin either side: the tests in the loop decide. An
  // end that is not a number leaves that side as it was.
  auto narrow = [](float lo, float hi, int& first, int& last) {
    constexpr float kOut = kLanes + 4.0f;
    float a = (lo - LaneX(0)) * 2, b = (hi - LaneX(0)) * 2;
    if (!(a > -4.0f)) a = -4.0f;
    if (a > kOut) a = kOut;
    if (!(b < kOut)) b = kOut;
    if (b < -4.0f) b = -4.0f;
    first = std::max(first, static_cast<int>(a) - 2);
    last = std::min(last, static_cast<int>(b) + 2);
  };
  for (const Vec3& c : crops) {
    const float dz = c.z - p.z;
    // How far to the side the vehicle gets before it reaches the crop.
    const float reach = kLateralSpeed * dz / kForwardSpeed + 0.5f;
    int first = 0, last = kLanes - 1;
    narrow(c.x - kCutterHalf, c.x + kCutterHalf, first, last);
    narrow(p.x - reach, p.x + reach, first, last);
    for (int k = first; k <= last; ++k) {
      const float x = LaneX(k);
      if (std::abs(c.x - x) > kCutterHalf) continue;
      // Only rows the vehicle can still reach sideways in time.
      if (std::abs(x - p.x) > reach) continue;
      score[k] += 1.0f + (kLookAhead - dz) / kLookAhead;
    }
  }
  // A hazard where the vehicle would be when it gets there rules the lane out.
  for (const Box& b : hazards) {
    if (b.max.z < p.z - 1.5f || b.min.z > p.z + kHazardLookAhead) continue;
    const float dz = std::max(0.0f, b.min.z - p.z - 2.0f);  // the cutter reaches it first
    const float reach = kLateralSpeed * dz / kForwardSpeed;
    // Near hazards weigh more: there is less time to get round them.
    const float penalty = 1000.0f + 100.0f * (kHazardLookAhead - dz);
    for (int k = 0; k < kLanes; ++k) {
      const float x = LaneX(k);
      const float atHazard = p.x + std::clamp(x - p.x, -reach, reach);
      if (b.max.x < atHazard - kBodyHalf || b.min.x > atHazard + kBodyHalf) continue;
      score[k] -= penalty;
    }
  }
  for (int k = 0; k < kLanes; ++k) score[k] -= 0.5f * std::abs(LaneX(k) - p.x);
  return score;
}

float Bot::Steer(Game& /*game*/) {
  GameManager* gm = GameManager::Instance.Get();
  if (!gm) return 0;
  PlayerController* player = gm->mPlayer.Get();
  if (!player) return 0;
  const Vec3 p = player->transform().position();
  // Re-read the track ten times a second (every two units of track): enough to
  // steer well, cheap enough for fast headless races.
  if (frame_++ % 6 == 0) {
    Read(p);
    ReadOpponents(p);
    const std::array<float, kLanes> scores = ScoreLanes(p, targets_, crops_, hazards_);
    float best = -1e30f;
    for (int k = 0; k < kLanes; ++k) {
      if (scores[k] > best) {
        best = scores[k];
        targetX_ = LaneX(k);
      }
    }
  }
  const float error = targetX_ - p.x;
  if (const EngineController* car = car_.Get(player->gameObject())) return SteerCar(*car, error);
  if (error > 0.15f) return 1;
  if (error < -0.15f) return -1;
  return 0;
}

float Bot::SteerCar(const EngineController& car, float error) const {
  // A car turns its heading, not its track: aim the heading at a sideways
  // speed that closes the gap, damped by how fast the heading already turns.
  const Rigidbody* body = car.body();
  if (!body) return 0;
  const Vec3 v = body->velocity();
  const float wanted = std::clamp(1.2f * error, -kCarSideSpeed, kCarSideSpeed);
  const float aim = std::atan2(wanted, std::max(v.z, 6.0f)) * 57.29578f;
  const Vec3 f = car.transform().forward();
  const float heading = std::atan2(f.x, f.z) * 57.29578f;
  const float yawRate = body->angularVelocity().y * 57.29578f;
  const float steer = std::clamp(0.12f * (aim - heading) - 0.015f * yawRate, -1.0f, 1.0f);
  // In tenths: a steady hand changes the axis a few times a second, not every frame.
  return std::round(steer * 10) / 10;
}

}  // namespace swathe
