#include "platform/scene/Scene.hpp"

#include <algorithm>
#include <atomic>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/base/Log.hpp"
#include "platform/scene/Registry.hpp"
#include "platform/scene/RoutineScheduler.hpp"
#include "platform/scene/Template.hpp"

namespace swathe {
namespace {
Scene* g_current = nullptr;

// The allocator keeps small freed blocks aside and sorts them all back in at
// the next big request: after a segment is taken apart over a few frames
// that was tens of thousands of blocks, in whatever frame asked next (the
// next segment's wake). Sorting them back the frame after a few hundred
// objects were freed keeps that to one frame's worth; fewer stay aside, for
// the next small requests to reuse. (Setting the small-block limit to the
// allocator's default does it and changes nothing else.)
constexpr size_t kSortAfterFreed = 256;
void SortInFreedBlocks() {
#ifdef __GLIBC__
  mallopt(M_MXFAST, 64 * sizeof(size_t) / 4);
#endif
}
// Objects of trees destroyed with DestroyAndFreeLater or DestroyInParts freed
// per frame: a track of ten segments is gone in well under a second.
constexpr size_t kFreePerFrame = 512;
// Objects of trees given to DestroyInParts destroyed per frame (a few tenths
// of a millisecond; a track of ten segments is gone in a second).
constexpr size_t kDismantlePerFrame = 1024;

// Fills the template-local references of a fresh copy with the new objects.
class RefResolver final : public FieldWalker {
 public:
  RefResolver(GameObject* const* made, size_t count) : made_(made), count_(count) {}
  void RefField(const char*, RefBase& ref, const RefType& type) override {
    if (!ref.IsUnresolved()) return;
    const uint32_t index = ref.UnresolvedIndex();
    // Cleared first, so a bad index or a target without a fitting component leaves an empty
    // reference, not an unresolved one.
    ref.Reset();
    if (index >= count_ || !made_[index]) return;
    GameObject* target = made_[index];
    // Without a type test the reference is to the object itself; otherwise the first component
    // that passes the test is taken.
    if (!type.isTarget) {
      ref.SetEntity(target);
      return;
    }
    for (const auto& c : target->components()) {
      if (type.isTarget(*c)) {
        ref.SetEntity(c.get());
        return;
      }
    }
  }

  // Lists of plain values hold no references (and walking a shared list
  // would make it this copy's own).
  void ListField(const char* name, const ListAccess& list) override {
    if (list.mayHoldRefs) FieldWalker::ListField(name, list);
  }

 private:
  GameObject* const* made_;
  size_t count_;
};

// Points the template-local references of a fresh copy of `def` (made[i] is
// the copy of def.objects[i]) at its own objects. Nested copies were done when
// they were made; prototypes without such references need no walk.
void ResolveLocalRefs(const TemplateDef& def, GameObject* const* made, size_t count) {
  RefResolver resolver(made, count);
  for (size_t i = 0; i < count; ++i) {
    const ObjectDef& od = def.objects[i];
    if (od.nested || !made[i]) continue;
    const auto& comps = made[i]->components();
    // Components were cloned in prototype order, so flag k belongs to component k.
    for (size_t k = 0; k < od.localRefs.size() && k < comps.size(); ++k)
      if (od.localRefs[k]) comps[k]->Fields(resolver);
  }
}

}  // namespace

// Each call gives a new number, counting up from 0; the atomic keeps concurrent calls from getting
// the same one.
size_t Scene::NextSystemKey() {
  static std::atomic<size_t> next{0};
  return next++;
}

// Returns the first match among the first 32 names; later or unknown names give -1.
int SceneSettings::LayerIndex(std::string_view name) const {
  for (size_t i = 0; i < layers.size() && i < 32; ++i)
    if (layers[i] == name) return static_cast<int>(i);
  return -1;
}

Scene::Scene() {
  root_ = std::make_unique<GameObject>(*this, "<scene root>");
  root_->activeInHierarchy_ = true;
  root_->sceneRoot_ = true;
  prepared_ = std::make_unique<GameObject>(*this, "<prepared>");
  prepared_->activeInHierarchy_ = false;
  dismantling_ = std::make_unique<GameObject>(*this, "<dismantling>");
  dismantling_->activeInHierarchy_ = false;
  routines_ = std::make_unique<RoutineScheduler>(clock_);
  clock_.fixedDeltaTime = settings_.physicsStep;
  previousCurrent_ = g_current;
  g_current = this;
}

Scene::~Scene() {
  // Objects first (their OnDisable/OnDestroy may still talk to systems), then
  // the routines, then the systems.
  while (!root_->children_.empty()) DestroyImmediate(root_->children_.back().get());
  while (!prepared_->children_.empty())
    DiscardPrepared(Ref<GameObject>(prepared_->children_.back().get()));
  while (!dismantling_->children_.empty()) DestroyImmediate(dismantling_->children_.back().get());
  FreeSome(SIZE_MAX);
  routines_.reset();
  systems_.clear();
  systemCache_.clear();
  if (g_current == this) g_current = previousCurrent_;
}

Scene* Scene::Current() { return g_current; }

void Scene::ApplySettings(const SceneSettings& s) {
  settings_ = s;
  // A step of zero or less falls back to 0.02, which keeps the fixed step positive.
  clock_.fixedDeltaTime = s.physicsStep > 0 ? s.physicsStep : 0.02f;
  clock_.targetFrameRate = s.targetFrameRate;
}

// ---- objects ----

GameObject* Scene::CreateObject(std::string name, GameObject* parent) {
  GameObject* p = parent ? parent : root_.get();
  auto obj = std::make_unique<GameObject>(*this, std::move(name));
  GameObject* raw = obj.get();
  raw->parent_ = p;
  raw->activeInHierarchy_ = p->activeInHierarchy_;
  p->children_.push_back(std::move(obj));
  p->NoteStructureChange();
  ++objectCount_;
  return raw;
}

GameObject* Scene::BuildFromTemplate(const TemplateDef& def, size_t first, GameObject* parent,
                                     std::vector<GameObject*>& made) {
  // Builds objects[first .. first+subtree) detached and inactive: no hook runs
  // until the whole tree exists and its references are resolved.
  const size_t end = first + def.objects[first].subtreeSize;
  const size_t base = made.size();
  made.resize(base + (end - first), nullptr);
  for (size_t i = first; i < end; ++i) BuildOne(def, i, first, parent, made, base);
  return made[base];
}

void Scene::BuildOne(const TemplateDef& def, size_t i, size_t first, GameObject* parent,
                     std::vector<GameObject*>& made, size_t base) {
  const ObjectDef& od = def.objects[i];
  GameObject* p = (i == first) ? parent : made[base + static_cast<size_t>(od.parent) - first];
  GameObject* obj = nullptr;
  if (od.nested) {
    // The nested copy's objects go after this tree's in `made`, just long
    // enough to resolve its own references, so a small copy costs no list of its own.
    const size_t innerBase = made.size();
    obj = BuildFromTemplate(*od.nested, 0, p, made);
    ResolveLocalRefs(*od.nested, made.data() + innerBase, made.size() - innerBase);
    made.resize(innerBase);
    obj->name_ = od.name;
    if (od.overrideTag) obj->tag_ = od.tag;
    if (od.overrideLayer) obj->layer_ = od.layer;
    if (od.overrideActive) obj->activeSelf_ = od.active;
    obj->transform_.localPos_ = od.position;
    if (od.overrideRotation) obj->transform_.localRot_ = od.rotation;
    if (od.overrideScale) obj->transform_.localScale_ = od.scale;
    obj->NoteStructureChange();
  } else {
    auto owned = std::make_unique<GameObject>(*this, od.name);
    obj = owned.get();
    obj->tag_ = od.tag;
    obj->layer_ = od.layer;
    obj->activeSelf_ = od.active;
    obj->transform_.localPos_ = od.position;
    obj->transform_.localRot_ = od.rotation;
    obj->transform_.localScale_ = od.scale;
    obj->components_.reserve(od.prototypes.size());
    obj->children_.reserve(od.childCount);
    for (size_t k = 0; k < od.prototypes.size(); ++k) {
      std::unique_ptr<Component> c = od.cloners[k](*od.prototypes[k]);
      c->object_ = obj;
      obj->components_.push_back(std::move(c));
    }
    obj->parent_ = p;
    p->children_.push_back(std::move(owned));
    p->NoteStructureChange();
    ++objectCount_;
  }
  made[base + (i - first)] = obj;
}

GameObject* Scene::BuildDetached(const TemplateDef& def, GameObject* parent) {
  // Built under a holder outside the scene, so nothing is active while the
  // references resolve; then moved under its real parent, still asleep.
  GameObject* p = parent ? parent : root_.get();
  // Kept between calls: a segment's list is thousands of entries long.
  std::vector<GameObject*> made;
  made.swap(buildScratch_);
  made.clear();
  GameObject holder(*this, "<instantiating>");
  holder.activeInHierarchy_ = false;
  BuildFromTemplate(def, 0, &holder, made);
  ResolveLocalRefs(def, made.data(), made.size());
  made.clear();
  buildScratch_.swap(made);
  std::unique_ptr<GameObject> top = std::move(holder.children_.front());
  holder.children_.clear();
  GameObject* raw = top.get();
  raw->parent_ = p;
  p->children_.push_back(std::move(top));
  p->NoteStructureChange();
  return raw;
}

GameObject* Scene::Instantiate(const TemplateDef& def, GameObject* parent) {
  GameObject* raw = BuildDetached(def, parent);
  // Waking comes last, once the tree is attached, because its activity depends on the parent's.
  raw->UpdateActivity(raw->parent_->activeInHierarchy_);
  return raw;
}

GameObject* Scene::Instantiate(const TemplateDef& def, const Vec3& position, const Quat& rotation,
                               GameObject* parent) {
  // Placed before waking, so Awake/OnEnable already see the final pose.
  GameObject* raw = BuildDetached(def, parent);
  raw->transform_.dirty_ = false;
  raw->transform_.MarkDirty();
  raw->transform_.SetPosition(position);
  raw->transform_.SetRotation(rotation);
  raw->UpdateActivity(raw->parent_->activeInHierarchy_);
  return raw;
}

namespace {
// Counts the object itself, so a leaf gives 1 and a parent with two leaves gives 3.
size_t SubtreeSize(const GameObject* g) {
  size_t n = 1;
  for (size_t i = 0; i < g->childCount(); ++i) n += SubtreeSize(g->child(i));
  return n;
}
}  // namespace

Ref<GameObject> Scene::Prepare(const TemplateDef& def) {
  std::vector<GameObject*> made;
  made.swap(buildScratch_);
  made.clear();
  GameObject* top = BuildFromTemplate(def, 0, prepared_.get(), made);
  ResolveLocalRefs(def, made.data(), made.size());
  made.clear();
  buildScratch_.swap(made);
  // Counted once it is in the scene.
  const size_t size = SubtreeSize(top);
  objectCount_ -= size;
  top->preparedSize_ = static_cast<uint32_t>(size);
  return Ref<GameObject>(top);
}

bool Scene::PrepareSome(PrepareJob& job, size_t budget) {
  if (!job.def || job.def->objects.empty()) return false;
  if (job.done) {
    if (job.tree) return true;
    job.done = false;  // used or discarded: a fresh tree
    job.next = 0;
  }
  if (job.next > 0 && !job.tree) job.next = 0;  // discarded half built
  const TemplateDef& def = *job.def;
  if (job.next == 0) {
    job.made.assign(def.objects.size(), nullptr);
    job.made.reserve(def.objects.size() + 16);
  }
  const size_t countBefore = objectCount_;
  size_t built = 0;
  while (job.next < def.objects.size() && built < budget) {
    const ObjectDef& od = def.objects[job.next];
    BuildOne(def, job.next, 0, prepared_.get(), job.made, 0);
    built += od.nested ? od.nested->objects.size() : 1;
    if (job.next == 0) job.tree = Ref<GameObject>(job.made[0]);
    ++job.next;
  }
  // Counted once it is in the scene.
  if (GameObject* tree = job.tree.Get())
    tree->preparedSize_ += static_cast<uint32_t>(objectCount_ - countBefore);
  objectCount_ = countBefore;
  if (job.next < def.objects.size()) return false;
  ResolveLocalRefs(def, job.made.data(), job.made.size());
  job.made.clear();
  job.made.shrink_to_fit();
  job.done = true;
  return true;
}

GameObject* Scene::InstantiatePrepared(const Ref<GameObject>& prepared, const Vec3& position,
                                       const Quat& rotation, GameObject* parent) {
  GameObject* raw = prepared.Get();
  if (!raw || raw->parent_ != prepared_.get()) return nullptr;
  auto& held = prepared_->children_;
  auto it = std::find_if(held.begin(), held.end(),
                         [raw](const std::unique_ptr<GameObject>& g) { return g.get() == raw; });
  std::unique_ptr<GameObject> top = std::move(*it);
  held.erase(it);
  prepared_->NoteStructureChange();
  objectCount_ += raw->preparedSize_;
  raw->preparedSize_ = 0;
  GameObject* p = parent ? parent : root_.get();
  raw->parent_ = p;
  p->children_.push_back(std::move(top));
  p->NoteStructureChange();
  // As Instantiate: placed before waking, so Awake/OnEnable see the final pose.
  raw->transform_.dirty_ = false;
  raw->transform_.MarkDirty();
  raw->transform_.SetPosition(position);
  raw->transform_.SetRotation(rotation);
  raw->UpdateActivity(raw->parent_->activeInHierarchy_);
  return raw;
}

void Scene::DiscardPrepared(const Ref<GameObject>& prepared) {
  GameObject* raw = prepared.Get();
  if (!raw || raw->parent_ != prepared_.get()) return;
  // DestroyImmediate subtracts the subtree, so it is added first; otherwise these objects would be
  // taken off the count twice.
  objectCount_ += SubtreeSize(raw);
  DestroyImmediate(raw);
}

void Scene::Load(const TemplateDef& sceneDef) {
  std::vector<GameObject*> made;
  made.reserve(sceneDef.objects.size());
  GameObject holder(*this, "<loading>");
  holder.activeInHierarchy_ = false;
  for (size_t i = 0; i < sceneDef.objects.size(); i += sceneDef.objects[i].subtreeSize)
    BuildFromTemplate(sceneDef, i, &holder, made);
  ResolveLocalRefs(sceneDef, made.data(), made.size());
  std::vector<GameObject*> roots;
  for (auto& top : holder.children_) {
    top->parent_ = root_.get();
    roots.push_back(top.get());
    root_->children_.push_back(std::move(top));
  }
  holder.children_.clear();
  root_->NoteStructureChange();
  // Every creation hook of the scene runs here; first-frame hooks wait for the first frame.
  for (GameObject* r : roots) r->UpdateActivity(true);
}

// Only queues the object; the work is done by FlushDestroys. The delay counts in game time and
// does not mark the object as pending, so a plain Destroy can still take it sooner. The delayed
// entry then reads empty and is ignored.
void Scene::Destroy(GameObject* object, float delay) {
  if (!object || object->dead_) return;
  if (delay > 0) {
    delayedDestroy_.push_back({Ref<GameObject>(object), clock_.time + delay});
    return;
  }
  if (object->destroyPending_) return;
  object->destroyPending_ = true;
  pendingDestroy_.push_back(Ref<GameObject>(object));
}

// The hooks still run with the frame's other destructions; the flag only changes how the memory is
// given back at the end.
void Scene::DestroyAndFreeLater(GameObject* object) {
  if (!object || object->dead_) return;
  object->freeLater_ = true;
  Destroy(object);
}

void Scene::DestroyInParts(GameObject* object) {
  if (!object || object->dead_) return;
  object->inParts_ = true;
  Destroy(object);
}

void Scene::DismantleSome(size_t budget) {
  // From the back, so no sibling list shifts: the last child goes whole when
  // it fits the budget (a row of small objects), else it is taken apart the same way,
  // from where the last frame stopped, so each subtree is counted once.
  while (budget > 0 && !dismantling_->children_.empty()) {
    GameObject* g = dismantleAt_.Get();
    if (!g || g->dead_) g = dismantling_->children_.back().get();
    GameObject* doomed = g;
    size_t size = 1;
    if (!g->children_.empty()) {
      GameObject* c = g->children_.back().get();
      size = c->children_.empty() ? 1 : SubtreeSize(c);
      if (size > budget) {
        dismantleAt_ = Ref<GameObject>(c);
        continue;
      }
      doomed = c;
    } else {
      dismantleAt_ = nullptr;  // emptied: its parent goes on from the top
    }
    doomed->freeLater_ = true;
    DestroyImmediate(doomed);
    budget -= std::min(size, budget);
  }
}

void Scene::FreeSome(size_t budget) {
  while (budget > 0 && !graveyard_.empty()) {
    std::unique_ptr<GameObject> g = std::move(graveyard_.back());
    graveyard_.pop_back();
    for (auto& child : g->children_) {
      child->parent_ = nullptr;
      graveyard_.push_back(std::move(child));
    }
    g->children_.clear();
    g.reset();
    ++freedSinceSort_;
    --budget;
  }
}

// Asking twice queues two references, but the component is freed at the first, so the second reads
// empty and is skipped.
void Scene::Destroy(Component* component) {
  if (!component || component->destroyed_) return;
  pendingComponentDestroy_.push_back(Ref<Component>(component));
}

namespace {
// Lists parents before their children. DestroyImmediate relies on this order to go top-down
// forwards and bottom-up backwards.
void CollectSubtree(GameObject* g, std::vector<GameObject*>& out) {
  out.push_back(g);
  for (size_t i = 0; i < g->childCount(); ++i) CollectSubtree(g->child(i), out);
}
}  // namespace

void Scene::DestroyImmediate(GameObject* object) {
  if (!object || object->dead_ || object == root_.get()) return;
  std::vector<GameObject*> subtree;
  CollectSubtree(object, subtree);
  // Disable top-down, then destroy bottom-up.
  for (GameObject* g : subtree) {
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      ComponentWentDead(c);
      routines_->StopAll(c);
      routines_->CancelTimers(c);
    }
    g->activeInHierarchy_ = false;
    g->dead_ = true;
    g->NoteStructureChange();
  }
  for (size_t k = subtree.size(); k-- > 0;) {
    GameObject* g = subtree[k];
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      if (c->destroyed_) continue;
      c->destroyed_ = true;
      g->NoteStructureChange();
      if (c->awoken_) c->OnDestroy();
      // OnDestroy may start routines or timers; they die with the component.
      routines_->StopAll(c);
      routines_->CancelTimers(c);
    }
  }
  objectCount_ -= subtree.size();
  GameObject* p = object->parent_;
  if (p) {
    auto& siblings = p->children_;
    auto it =
        std::find_if(siblings.begin(), siblings.end(),
                     [object](const std::unique_ptr<GameObject>& s) { return s.get() == object; });
    if (it != siblings.end()) {
      std::unique_ptr<GameObject> doomed = std::move(*it);
      siblings.erase(it);
      p->NoteStructureChange();
      if (object->freeLater_) {
        for (GameObject* g : subtree) {
          g->ReleaseHandle();
          for (auto& c : g->components_) c->ReleaseHandle();
        }
        graveyard_.push_back(std::move(doomed));
      } else {
        freedSinceSort_ += subtree.size();
      }
      doomed.reset();
    }
  }
}

void Scene::DestroyComponentNow(Component* c) {
  if (c->destroyed_) return;
  ComponentWentDead(c);
  routines_->StopAll(c);
  routines_->CancelTimers(c);
  c->destroyed_ = true;
  c->object_->NoteStructureChange();  // lookups skip it from now on
  if (c->awoken_) c->OnDestroy();
  routines_->StopAll(c);
  routines_->CancelTimers(c);
  GameObject* g = c->object_;
  auto& list = g->components_;
  auto it = std::find_if(list.begin(), list.end(),
                         [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
  if (it != list.end()) list.erase(it);
  g->NoteStructureChange();
}

GameObject* Scene::Find(std::string_view name) const {
  if (name.find('/') != std::string_view::npos) {
    // For "Track/Segment/Coin" the root must be named "Track" and "Segment/Coin" is looked up
    // below it. If several roots share the name, each is tried until an active match is found.
    const size_t slash = name.find('/');
    for (const auto& r : root_->children_) {
      if (r->dead_ || r->name_ != name.substr(0, slash)) continue;
      GameObject* g = r->FindChild(name.substr(slash + 1));
      if (g && g->activeInHierarchy_) return g;
    }
    return nullptr;
  }
  std::vector<const GameObject*> stack;
  // Children are pushed in reverse so the first one is popped first, giving depth-first order. An
  // inactive or dead object is skipped together with everything below it.
  for (size_t i = root_->children_.size(); i-- > 0;) stack.push_back(root_->children_[i].get());
  while (!stack.empty()) {
    const GameObject* g = stack.back();
    stack.pop_back();
    if (g->dead_ || !g->activeInHierarchy_) continue;
    if (g->name_ == name) return const_cast<GameObject*>(g);
    for (size_t i = g->children_.size(); i-- > 0;) stack.push_back(g->children_[i].get());
  }
  return nullptr;
}

std::vector<GameObject*> Scene::Roots() const {
  std::vector<GameObject*> out;
  for (const auto& r : root_->children_)
    if (!r->dead_) out.push_back(r.get());
  return out;
}

// ---- hooks ----

void Scene::ComponentWentLive(Component* c) {
  // Set before OnEnable, so that disabling from inside the hook passes the check in
  // ComponentWentDead and is noticed on return.
  c->liveHooks_ = true;
  c->OnEnable();
  if (!c->liveHooks_ || c->destroyed_) return;  // disabled again inside OnEnable
  // A component that has had its Start rejoins the hook lists at once. Others must wait in the
  // queue, so that no update hook comes before Start.
  if (c->started_) {
    RegisterHooks(c);
  } else if ((c->hookMask_ & (kHookStart | kHookUpdate | kHookFixedUpdate | kHookLateUpdate)) ==
             0) {
    c->started_ = true;  // nothing to call: no need to queue
  } else if (!c->startQueued_) {
    // The flag keeps a component that is disabled and enabled again while waiting from being
    // queued twice.
    c->startQueued_ = true;
    startQueue_.push_back(Ref<Component>(c));
  }
}

// Leaves the hook lists before OnDisable runs. A second call does nothing, so callers need not
// check whether the component was live.
void Scene::ComponentWentDead(Component* c) {
  if (!c->liveHooks_) return;
  c->liveHooks_ = false;
  UnregisterHooks(c);
  c->OnDisable();
}

void Scene::RegisterHooks(Component* c) {
  // This order must match the HookIndex values, since RunHooks picks its list by them. A slot of
  // -1 means not listed, and the slot test makes repeated calls harmless.
  static constexpr uint32_t bits[3] = {kHookFixedUpdate, kHookUpdate, kHookLateUpdate};
  for (int k = 0; k < 3; ++k) {
    if (!(c->hookMask_ & bits[k]) || c->hookSlot_[k] >= 0) continue;
    c->hookSlot_[k] = static_cast<int>(hooks_[k].items.size());
    hooks_[k].items.push_back(c);
  }
}

void Scene::UnregisterHooks(Component* c) {
  for (int k = 0; k < 3; ++k) {
    if (c->hookSlot_[k] < 0) continue;
    // Nulled rather than erased, so a RunHooks loop in progress keeps its positions and never
    // reaches a component that has since been freed.
    hooks_[k].items[static_cast<size_t>(c->hookSlot_[k])] = nullptr;
    ++hooks_[k].holes;
    c->hookSlot_[k] = -1;
  }
}

void Scene::FlushStarts() {
  // Repeats because a Start may bring more components to life, and those start in the same flush.
  while (!startQueue_.empty()) {
    // The two lists trade places, so neither gives its room back.
    std::vector<Ref<Component>>& queue = startScratch_;
    queue.clear();
    queue.swap(startQueue_);
    for (const Ref<Component>& ref : queue) {
      Component* c = ref.Get();
      if (!c) continue;
      // Cleared even if the component is skipped below, so one that was disabled while waiting can
      // be queued again when enabled.
      c->startQueued_ = false;
      if (c->destroyed_ || c->started_ || !c->liveHooks_) continue;
      c->started_ = true;
      if (c->hookMask_ & kHookStart) c->Start();
      // Start may have disabled or destroyed the component, so its state is tested again before it
      // joins the lists.
      if (c->liveHooks_ && !c->destroyed_) RegisterHooks(c);
    }
  }
}

void Scene::RunHooks(HookIndex which) {
  std::vector<Component*>& items = hooks_[which].items;
  const size_t n = items.size();  // components that join during the loop wait for the next one
  for (size_t i = 0; i < n; ++i) {
    Component* c = items[i];
    // A null slot is a component that left, perhaps earlier in this very loop, so it gets no call.
    if (!c) continue;
    switch (which) {
      case kFixed:
        c->FixedUpdate();
        break;
      case kUpdate:
        c->Update();
        break;
      case kLate:
        c->LateUpdate();
        break;
    }
  }
}

// Closes the gaps in order and gives each component its new slot: A, null, B, null, C becomes A,
// B, C in slots 0, 1, 2. It must not run during a RunHooks loop, whose positions would shift.
void Scene::CompactHooks() {
  for (int k = 0; k < 3; ++k) {
    HookList& list = hooks_[k];
    if (list.holes == 0) continue;
    size_t w = 0;
    for (size_t r = 0; r < list.items.size(); ++r) {
      Component* c = list.items[r];
      if (!c) continue;
      c->hookSlot_[k] = static_cast<int>(w);
      list.items[w++] = c;
    }
    list.items.resize(w);
    list.holes = 0;
  }
}

// ---- frame ----

void Scene::Frame(double realDelta) {
  if (held_) {
    HeldFrame(realDelta);
    return;
  }
  const int steps = clock_.BeginFrame(realDelta);
  for (const auto& s : systems_) s->BeforeFrame();
  FlushStarts();
  for (int i = 0; i < steps; ++i) {
    FlushStarts();
    clock_.fixedTime += clock_.fixedDeltaTime;
    clock_.inFixedStep = true;
    RunHooks(kFixed);
    for (const auto& s : systems_) s->FixedStep(clock_.fixedDeltaTime);
    clock_.inFixedStep = false;
  }
  FlushStarts();
  RunHooks(kUpdate);
  routines_->RunFramePhase();
  FlushStarts();
  RunHooks(kLate);
  for (const auto& s : systems_) s->Render();
  routines_->RunEndOfFrame();

  // Delayed destructions that are due join this frame's destructions.
  if (!delayedDestroy_.empty()) {
    std::vector<DelayedDestroy> keep;
    std::vector<DelayedDestroy> due;
    for (const DelayedDestroy& d : delayedDestroy_) {
      (clock_.time + 1e-6 >= d.due ? due : keep).push_back(d);
    }
    delayedDestroy_.swap(keep);
    for (const DelayedDestroy& d : due) Destroy(d.object.Get());
  }
  // Before this frame's destructions: they are sorted in by the next frame.
  if (freedSinceSort_ >= kSortAfterFreed) {
    SortInFreedBlocks();
    freedSinceSort_ = 0;
  }
  FlushDestroys();
  DismantleSome(kDismantlePerFrame);
  for (const auto& s : systems_) s->EndFrame();
  CompactHooks();
  FreeSome(kFreePerFrame);
}

// Destructions asked for so far, and those they ask for in turn.
void Scene::FlushDestroys() {
  while (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()) {
    std::vector<Ref<GameObject>> objects;
    objects.swap(pendingDestroy_);
    for (const Ref<GameObject>& r : objects) {
      GameObject* g = r.Get();
      if (!g || !g->inParts_ || g->dead_) {
        DestroyImmediate(g);
        continue;
      }
      // Out of the race now, destroyed over the next frames.
      g->inParts_ = false;
      g->destroyPending_ = false;
      g->SetActive(false);
      auto& siblings = g->parent_->children_;
      auto it = std::find_if(siblings.begin(), siblings.end(),
                             [g](const std::unique_ptr<GameObject>& o) { return o.get() == g; });
      if (it == siblings.end()) continue;
      std::unique_ptr<GameObject> owned = std::move(*it);
      siblings.erase(it);
      g->parent_->NoteStructureChange();
      owned->parent_ = dismantling_.get();
      dismantling_->children_.push_back(std::move(owned));
      dismantling_->NoteStructureChange();
    }
    std::vector<Ref<Component>> comps;
    comps.swap(pendingComponentDestroy_);
    for (const Ref<Component>& r : comps)
      if (Component* c = r.Get()) DestroyComponentNow(c);
  }
}

void Scene::HeldFrame(double realDelta) {
  // Game time stands still; only what the menus need moves.
  clock_.deltaTime = 0;
  // Real time still moves, limited to between zero and the maximum step. Fixed steps, LateUpdate,
  // routines, timers and delayed destructions do not run in a held frame.
  clock_.unscaledDeltaTime =
      static_cast<float>(std::clamp(realDelta, 0.0, static_cast<double>(clock_.maximumDeltaTime)));
  for (const auto& s : systems_) s->BeforeFrame();
  FlushStarts();  // a menu shown while held starts as it would in any frame
  std::vector<Component*>& items = hooks_[kUpdate].items;
  const size_t n = items.size();
  for (size_t i = 0; i < n; ++i)
    if (Component* c = items[i]; c && c->RunsWhileHeld()) c->Update();
  for (const auto& s : systems_) s->Render();
  FlushDestroys();
  for (const auto& s : systems_) s->EndFrame();
  CompactHooks();
}

void Scene::NotifyApplicationPause(bool paused) {
  // The targets are gathered as references before any is called, because a handler may destroy or
  // disable others. Each is therefore checked again just before its call.
  std::vector<Ref<Component>> targets;
  std::vector<GameObject*> all;
  for (const auto& r : root_->children_) CollectSubtree(r.get(), all);
  for (GameObject* g : all)
    for (const auto& c : g->components_)
      if (c->liveHooks_) targets.push_back(Ref<Component>(c.get()));
  for (const Ref<Component>& r : targets)
    if (Component* c = r.Get(); c && c->liveHooks_) c->OnApplicationPause(paused);
}

}  // namespace swathe
