#include "platform/scene/GameObject.hpp"

#include <algorithm>

#include "platform/base/Log.hpp"
#include "platform/scene/RoutineScheduler.hpp"
#include "platform/scene/Scene.hpp"

namespace swathe {
namespace {
uint64_t g_stampCounter = 1;
// The structure clock: changes mark subtrees with its value; it moves on only
// when someone reads a stamp holding its value, so a later change gives that
// reader a new one.
uint64_t g_structureClock = 1;

// The inverses of the last few world matrices asked for, by object and change
// stamp: objects placed in world space under one parent that stands still (a
// group of plates, the opponents) share one inversion. A transform's stamp
// only changes while it is clean, and the owner's handle tells one object
// from a later one at the same address, so a kept inverse is never stale.
struct KeptInverse {
  uint32_t index = 0, generation = 0;
  uint64_t stamp = 0;
  Mat4 inverse{1.0f};
};
KeptInverse g_inverses[4];
unsigned g_nextInverse = 0;

const Mat4& InverseWorld(const Transform& t) {
  const Mat4& world = t.localToWorld();  // clean from here: its stamp is current
  const GameObject& owner = t.gameObject();
  const uint32_t index = owner.handleIndex(), generation = owner.handleGeneration();
  for (const KeptInverse& k : g_inverses)
    if (k.index == index && k.generation == generation && k.stamp == t.changeStamp() && index)
      return k.inverse;
  KeptInverse& k = g_inverses[g_nextInverse++ % 4];
  k = {index, generation, t.changeStamp(), glm::inverse(world)};
  return k.inverse;
}
}  // namespace

// ---- Transform ----

void Transform::MarkDirty() {
  // A dirty node has dirty descendants, and has not been read since it got
  // dirty, so its stamp is already new to every reader.
  if (dirty_) return;
  dirty_ = true;
  stamp_ = ++g_stampCounter;
  // Reported once per dirty period: while the node stays dirty, later changes return above.
  if (watched_) owner_->scene_->NoteWatchedChange(*owner_);
  for (const auto& child : owner_->children_) child->transform_.MarkDirty();
}

void Transform::Recompute() const {
  if (!dirty_) return;
  const Mat4 local = glm::translate(Mat4(1.0f), localPos_) * glm::mat4_cast(localRot_) *
                     glm::scale(Mat4(1.0f), localScale_);
  if (const Transform* p = parent()) {
    // Cleaning the parent first keeps the rule MarkDirty relies on: a clean node has no dirty
    // ancestor.
    p->Recompute();
    world_ = p->world_ * local;
    worldRot_ = glm::normalize(p->worldRot_ * localRot_);
    // Scales multiply per axis, apart from rotation, so this is approximate when a rotated child
    // sits under an unevenly scaled parent; world_ holds the exact result.
    worldScale_ = p->worldScale_ * localScale_;
  } else {
    world_ = local;
    worldRot_ = localRot_;
    worldScale_ = localScale_;
  }
  dirty_ = false;
}

// Setting a value a node already has changes nothing, so it marks nothing:
// systems mirroring poses see no move.
void Transform::SetLocalPosition(const Vec3& p) {
  if (p == localPos_) return;
  localPos_ = p;
  MarkDirty();
}

void Transform::SetLocalRotation(const Quat& q) {
  // Normalized before the comparison, because the stored value is normalized too.
  const Quat n = glm::normalize(q);
  if (n == localRot_) return;
  localRot_ = n;
  MarkDirty();
}

void Transform::SetLocalScale(const Vec3& s) {
  if (s == localScale_) return;
  localScale_ = s;
  MarkDirty();
}

void Transform::SetLocalPose(const Vec3& p, const Quat& q) {
  localPos_ = p;
  localRot_ = glm::normalize(q);
  MarkDirty();
}

Mat4 Transform::worldToLocal() const { return InverseWorld(*this); }

Vec3 Transform::TransformPoint(const Vec3& p) const { return Vec3(localToWorld() * Vec4(p, 1.0f)); }

Vec3 Transform::InverseTransformPoint(const Vec3& p) const {
  return Vec3(worldToLocal() * Vec4(p, 1.0f));
}

void Transform::SetPosition(const Vec3& p) {
  if (const Transform* par = parent()) {
    localPos_ = Vec3(InverseWorld(*par) * Vec4(p, 1.0f));
  } else {
    localPos_ = p;
  }
  MarkDirty();
}

void Transform::SetRotation(const Quat& q) {
  if (const Transform* par = parent()) {
    localRot_ = glm::normalize(glm::inverse(par->rotation()) * q);
  } else {
    localRot_ = glm::normalize(q);
  }
  MarkDirty();
}

void Transform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
  SetPosition(p);
  SetRotation(q);
}

void Transform::Translate(const Vec3& delta, bool worldSpace) {
  // An own-axes delta is rotated but not scaled, so the distance moved is in world units either
  // way.
  SetPosition(position() + (worldSpace ? delta : rotation() * delta));
}

// ---- GameObject ----

GameObject::GameObject(Scene& scene, std::string name)
    : scene_(&scene), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::SetName(std::string name) {
  if (name == name_) return;
  name_ = std::move(name);
  NoteStructureChange();
}

uint64_t GameObject::structureStamp() const {
  if (structure_ == g_structureClock) ++g_structureClock;
  return structure_;
}

void GameObject::NoteStructureChange() {
  for (GameObject* g = this; g && g->structure_ != g_structureClock; g = g->parent_)
    g->structure_ = g_structureClock;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active || dead_) return;
  activeSelf_ = active;
  UpdateActivity(parent_ ? parent_->activeInHierarchy_ : true);
}

void GameObject::UpdateActivity(bool parentActive) {
  const bool now = parentActive && activeSelf_ && !dead_;
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  NoteStructureChange();
  // Hooks may add components or children; walk by index and re-check.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->destroyed_) continue;
    if (now) {
      if (!activeInHierarchy_) break;
      if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
      }
      if (c->enabled_ && !c->liveHooks_ && activeInHierarchy_ && !c->destroyed_)
        scene_->ComponentWentLive(c);
    } else {
      scene_->ComponentWentDead(c);
      scene_->routines().StopAll(c);
    }
  }
  // A segment's thousands of objects are cold when it wakes. While the walk
  // works on one child it asks for what the next ones will need, one link of
  // the pointer chain a child: the objects five ahead, the lists of the one
  // four ahead, the components and children those lists name three ahead,
  // then the children's lists and components. Every ask reads only lines
  // asked for a child earlier, so the misses overlap instead of coming one
  // by one. (Hooks may add or remove children: the size is read afresh.)
  for (size_t i = 0; i < children_.size(); ++i) {
    const size_t n = children_.size();
    if (i + 5 < n) Prefetch(*children_[i + 5]);
    if (i + 4 < n) PrefetchLists(*children_[i + 4]);
    if (i + 3 < n) {
      const GameObject& g = *children_[i + 3];
      PrefetchComponents(g);
      for (const auto& child : g.children_) Prefetch(*child);
    }
    if (i + 2 < n)
      for (const auto& child : children_[i + 2]->children_) PrefetchLists(*child);
    if (i + 1 < n)
      for (const auto& child : children_[i + 1]->children_) PrefetchComponents(*child);
    children_[i]->UpdateActivity(activeInHierarchy_);
  }
}

void GameObject::Prefetch(const GameObject& g) {
  // The flags and lists up to the transform's last field, line by line.
  const char* from = reinterpret_cast<const char*>(&g.activeSelf_);
  const char* to = reinterpret_cast<const char*>(&g.transform_.stamp_);
  for (const char* p = from; p < to; p += 64) __builtin_prefetch(p);
  __builtin_prefetch(to);
}

void GameObject::PrefetchLists(const GameObject& g) {
  if (!g.components_.empty()) __builtin_prefetch(g.components_.data());
  if (!g.children_.empty()) __builtin_prefetch(g.children_.data());
}

void GameObject::PrefetchComponents(const GameObject& g) {
  for (const auto& c : g.components_) {
    __builtin_prefetch(c.get());
    __builtin_prefetch(reinterpret_cast<const char*>(c.get()) + 64);
  }
}

void GameObject::AttachComponent(Component* c) {
  c->object_ = this;
  // On an inactive object Awake waits until UpdateActivity first turns the object on.
  if (!activeInHierarchy_) return;
  c->awoken_ = true;
  c->Awake();
  if (c->enabled_ && activeInHierarchy_ && !c->destroyed_ && !c->liveHooks_)
    scene_->ComponentWentLive(c);
}

Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  components_.push_back(std::move(component));
  NoteStructureChange();
  AttachComponent(raw);
  return raw;
}

void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
  if (dead_) return;
  GameObject* target = newParent ? newParent : scene_->root_.get();
  if (target == this || (newParent && newParent->IsChildOf(*this))) {
    Log::Error("Cannot parent " + name_ + " under itself or one of its children");
    return;
  }
  if (parent_ == target) {
    // Same parent: only the child order changes (to the last place).
    SetSiblingIndex(parent_->children_.size() - 1);
    return;
  }
  const Vec3 worldPos = transform_.position();
  const Quat worldRot = transform_.rotation();
  const Vec3 worldScale = transform_.lossyScale();

  {
    std::unique_ptr<GameObject> self;
    if (parent_) {
      auto& siblings = parent_->children_;
      auto it =
          std::find_if(siblings.begin(), siblings.end(),
                       [this](const std::unique_ptr<GameObject>& p) { return p.get() == this; });
      self = std::move(*it);
      siblings.erase(it);
      parent_->NoteStructureChange();
    }
    parent_ = target;
    target->children_.push_back(std::move(self));
    target->NoteStructureChange();
  }
  transform_.dirty_ = false;  // force MarkDirty to walk the subtree
  transform_.MarkDirty();
  if (worldPositionStays) {
    transform_.SetPosition(worldPos);
    transform_.SetRotation(worldRot);
    const GameObject* p = parent();
    const Vec3 ps = p ? p->transform_.lossyScale() : Vec3(1.0f);
    auto safeDiv = [](float a, float b) { return b != 0 ? a / b : a; };
    transform_.SetLocalScale(
        {safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y), safeDiv(worldScale.z, ps.z)});
  }
  UpdateActivity(target->activeInHierarchy_);
}

size_t GameObject::siblingIndex() const {
  if (!parent_) return 0;
  const auto& s = parent_->children_;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i].get() == this) return i;
  return 0;
}

void GameObject::SetSiblingIndex(size_t index) {
  if (!parent_) return;
  auto& s = parent_->children_;
  const size_t from = siblingIndex();
  index = std::min(index, s.size() - 1);
  if (from == index) return;
  std::unique_ptr<GameObject> self = std::move(s[from]);
  s.erase(s.begin() + static_cast<std::ptrdiff_t>(from));
  s.insert(s.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
  parent_->NoteStructureChange();
}

bool GameObject::IsChildOf(const GameObject& ancestor) const {
  for (const GameObject* g = parent_; g; g = g->parent_)
    if (g == &ancestor) return true;
  return false;
}

GameObject* GameObject::FindChild(std::string_view path) const {
  // An empty path returns this object. "Body/Gears" looks for "Body" among the children, then
  // "Gears" among that child's. The first living match is taken at each step, with no return to a
  // later sibling of the same name if the rest of the path fails.
  const GameObject* cur = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (const auto& ch : cur->children_) {
      if (!ch->dead_ && ch->name_ == part) {
        next = ch.get();
        break;
      }
    }
    if (!next) return nullptr;
    cur = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<GameObject*>(cur);
}

}  // namespace swathe
