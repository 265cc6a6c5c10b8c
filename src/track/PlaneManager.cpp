#include "track/PlaneManager.hpp"

#include <algorithm>

#include "core/GameManager.hpp"
#include "core/PrefabManager.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "track/SideObjectManager.hpp"
#include "track/TrackCode.hpp"
#include "track/WorldGrass.hpp"
#include "track/WorldPlane.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {

void PlaneManager::Fields(FieldVisitor& v) {
  v("planeAnchor", planeAnchor);
  v("planeItem", planeItem);
  v("planeFinishPrefab", planeFinishPrefab);
}

ManagerRef<PlaneManager> PlaneManager::Instance;

std::string PlaneManager::CheckData() const {
  // Entry 2 is drawn from the fifth extension on; a shorter list cannot stream.
  if (planeItem.size() < 3) return "planeItem needs at least three segment templates";
  for (const auto& t : planeItem)
    if (t.name().empty()) return "planeItem holds an empty template";
  return {};
}

namespace {
// Objects of a segment's tree built ahead per physics step: a slice costs
// well under a millisecond even at four times the crops.
constexpr size_t kPrepareSlice = 768;
// Crops of the old track taken down per step after a reset.
constexpr size_t kRetireSlice = 512;
// Along the track from the start (anchor z), where an old segment's near edge
// is past the camera's far plane (400, the fog ends at 260) and far beyond
// anything of the new race in its first seconds: it can come down over frames.
constexpr float kOutOfSight = 420;

// Takes a segment's standing crops off the track now: row by row (the rows go
// inactive, their crops with them), then any crop outside a row on its own.
void TakeDownCrops(GameObject* segment) {
  // Its rows in the order they were made (the order of the tree), without
  // a walk over its thousands of crops; passed rows are gone already.
  if (WorldPlane* plane = segment->GetComponent<WorldPlane>()) {
    for (const Ref<WorldGrassLine>& row : plane->rows())
      if (WorldGrassLine* r = row.Get(); r && r->isActiveAndEnabled()) r->Clear(/*destroy=*/false);
  }
  for (WorldGrassLine* row : segment->GetComponentsInChildren<WorldGrassLine>())
    row->Clear(/*destroy=*/false);
  for (WorldGrass* crop : segment->GetComponentsInChildren<WorldGrass>()) {
    if (PrefabManager::Instance) PrefabManager::Instance->RecyclePoolObj(crop->gameObject());
  }
}
}  // namespace

void PlaneManager::Awake() { Instance = this; }

void PlaneManager::OnDestroy() {
  DiscardPrepared();
  for (Retiring& r : retiring_) scene().Destroy(r.segment.Get());
  retiring_.clear();
}

void PlaneManager::DiscardPrepared() {
  for (PreparedSegment& p : prepared_) scene().DiscardPrepared(p.job.tree);
  prepared_.clear();
}

// A segment is made where SetPlaneData will put it (under the anchor, at its
// height on the slope), so its thousands of colliders are born in place
// instead of being moved there one by one.
WorldPlane* PlaneManager::MakeSegment(const TemplateOf<WorldPlane>& t, float posZ) {
  if (!t.def()) return nullptr;
  GameObject* anchor = planeAnchor.Get();
  const Vec3 local(0, WorldPlane::HeightAt(posZ), posZ);
  const Vec3 world = anchor ? anchor->transform().TransformPoint(local) : local;
  const Quat rotation = anchor ? anchor->transform().rotation() : Quat(1, 0, 0, 0);
  GameObject* g = nullptr;
  for (PreparedSegment& p : prepared_) {
    // A tree still half built stays for later; this one is built at once.
    if (p.job.def != t.def() || !p.job.done || !p.job.tree) continue;
    g = scene().InstantiatePrepared(p.job.tree, world, rotation, anchor);
    p.job = Scene::PrepareJob{t.def()};  // the next one starts from scratch
    break;
  }
  if (!g) g = scene().Instantiate(*t.def(), world, rotation, anchor);
  return g->GetComponent<WorldPlane>();
}

void PlaneManager::PrepareOne() {
  if (prepared_.empty()) {
    auto add = [this](const TemplateDef* def) {
      for (const PreparedSegment& p : prepared_)
        if (p.job.def == def) return;
      prepared_.emplace_back();
      prepared_.back().job.def = def;
    };
    for (const auto& t : planeItem)
      if (t.def()) add(t.def());
    if (planeFinishPrefab.def()) add(planeFinishPrefab.def());
  }
  for (PreparedSegment& p : prepared_) {
    if (p.job.done && p.job.tree) continue;
    scene().PrepareSome(p.job, kPrepareSlice);
    return;  // one slice a step
  }
}

WorldPlane* PlaneManager::CreateOrdinary(const TemplateOf<WorldPlane>& t, int padCount) {
  WorldPlane* plane = MakeSegment(t, planePosZ);
  if (!plane) return nullptr;
  plane->gameObject()->SetParent(planeAnchor.Get(), true);
  plane->isRandWidth = false;
  plane->SetPlaneData(planeLength, planePosZ);
  plane->randomAddSpeed(padCount);
  ++mPlaneIndex;
  planePosZ += planeLength;
  worldPlanes.push_back(Ref<WorldPlane>(plane));
  SegmentAppended(*plane);
  return plane;
}

void PlaneManager::StartPlane() {
  mPlaneIndex = 0;
  finishDue_ = false;
  planeLength = 60;
  if (!planeItem.empty()) CreateOrdinary(planeItem[0], TrackRandom().Range(0, 3));
  startPlane = true;
}

void PlaneManager::StartOpening(bool opening) {
  if (opening)
    num = 0;
  else if (num < kOpeningSegments)
    num = kOpeningSegments;
}

void PlaneManager::FixedUpdate() {
  // The first step after a reset leaves the work ahead for the next ones: the
  // reset has used its frame already.
  const bool resetThisFrame = quietSteps_ > 0;
  if (resetThisFrame)
    --quietSteps_;
  else
    RetireSome();
  GameManager* gm = GameManager::Instance.Get();
  if (!startPlane || !gm) return;
  PlayerController* player = gm->mPlayer.Get();
  if (!player) return;
  if (gm->mGameState == E_GameState::OverGame) {
    // The end panel's frames are quiet: the trees for the next track get built.
    if (!resetThisFrame) PrepareOne();
    return;
  }
  if (finishDue_) {
    // The finish waits for the step after its ordinary segment: a segment is
    // thousands of objects, one at a time is enough, and the finish is still
    // a whole segment ahead of the player.
    finishDue_ = false;
    CreateFinish();
    return;
  }
  if (!(planePosZ - player->transform().position().z < 60)) {
    if (!resetThisFrame) PrepareOne();
    return;
  }
  planeLength = 60;
  ++num;
  random = num <= kOpeningSegments ? TrackRandom().Range(0, 2) : TrackRandom().Range(0, 3);
  if (static_cast<size_t>(random) < planeItem.size())
    CreateOrdinary(planeItem[static_cast<size_t>(random)], TrackRandom().Range(2, 5));
  if (mPlaneIndex >= 10 && planeFinishPrefab) finishDue_ = true;
}

void PlaneManager::CreateFinish() {
  planeLength = 60;
  WorldPlane* finish = MakeSegment(planeFinishPrefab, planePosZ);
  if (!finish) return;
  finish->isLevelFinish = true;
  finish->gameObject()->SetParent(planeAnchor.Get(), true);
  finish->SetPlaneData(planeLength, planePosZ);
  ++mPlaneIndex;
  planePosZ += planeLength;
  worldPlanes.push_back(Ref<WorldPlane>(finish));
  SegmentAppended(*finish);
}

void PlaneManager::SegmentAppended(const WorldPlane& plane) {
  SideObjectManager* side = SideObjectManager::Instance.Get();
  if (!side) return;
  // The ground line of the segment from its entry edge to its exit edge, on
  // the slope every segment lies on (10 down per 60 along).
  const float centre = plane.transform().localPosition().z;
  const float half = plane.planeLength * 0.5f;
  auto ground = [this](float z) {
    const Vec3 local(0, z / 60.0f * -10.0f, z);
    GameObject* anchor = planeAnchor.Get();
    return anchor ? anchor->transform().TransformPoint(local) : local;
  };
  side->PlaceAlong(ground(centre - half), ground(centre + half));
}

void PlaneManager::ResetPlane() {
  mPlaneIndex = 0;
  finishDue_ = false;
  planePosZ = 0;
  quietSteps_ = 1;
  GameObject* anchor = planeAnchor.Get();
  if (!anchor) return;
  // Standing crops in sight or reach of the start leave the track now. Those
  // segments stay until the end of the frame, then leave the race and are
  // taken apart over the next frames. Segments out of sight stay where they
  // are (moving thousands of colliders off the anchor would cost more than
  // the crops) and come down a slice a step from the next step on.
  auto retiring = [this](const GameObject* segment) {
    return std::any_of(retiring_.begin(), retiring_.end(),
                       [segment](const Retiring& r) { return r.segment.Get() == segment; });
  };
  for (size_t i = 0; i < anchor->childCount(); ++i) {
    GameObject* segment = anchor->child(i);
    if (retiring(segment)) continue;
    const WorldPlane* plane = segment->GetComponent<WorldPlane>();
    const float half = plane ? plane->planeLength * 0.5f : 0;
    if (segment->transform().localPosition().z - half > kOutOfSight)
      retiring_.push_back({Ref<GameObject>(segment), 0});  // the nearest first
    else
      TakeDownCrops(segment);
  }
  for (size_t i = anchor->childCount(); i-- > 0;) {
    GameObject* segment = anchor->child(i);
    if (retiring(segment)) continue;
    segment->SetParent(nullptr, true);
    scene().DestroyInParts(segment);
  }
  // The destroyed segments would otherwise linger in the list as empty handles.
  worldPlanes.clear();
}

void PlaneManager::RetireSome() {
  size_t budget = kRetireSlice;
  while (budget > 0 && !retiring_.empty()) {
    Retiring& r = retiring_.front();
    GameObject* segment = r.segment.Get();
    WorldPlane* plane = segment ? segment->GetComponent<WorldPlane>() : nullptr;
    if (plane) {
      const std::vector<Ref<WorldGrassLine>>& rows = plane->rows();
      while (budget > 0 && r.nextRow < rows.size()) {
        WorldGrassLine* row = rows[r.nextRow++].Get();
        if (!row || !row->isActiveAndEnabled()) continue;
        budget -= std::min(budget, std::max<size_t>(row->gameObject()->childCount(), 1));
        row->Clear(/*destroy=*/false);
      }
      if (r.nextRow < rows.size()) return;
    }
    if (segment) {
      // Its rows are down: what is left (crops outside a row, the ground and
      // the fences) goes as at a reset.
      TakeDownCrops(segment);
      segment->SetParent(nullptr, true);
      scene().DestroyInParts(segment);
    }
    retiring_.erase(retiring_.begin());
  }
}

}  // namespace swathe
