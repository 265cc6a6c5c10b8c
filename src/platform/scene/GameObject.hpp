// GameObject and Transform. The Scene owns every GameObject; a GameObject owns
// its components and its children. Refer to objects across frames with
// Ref<GameObject> (Handle.hpp), never with raw pointers.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Math.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/Handle.hpp"

namespace swathe {

class GameObject;
class Scene;

// Local pose relative to the parent plus a lazily computed world pose.
class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }
  Transform* parent() const;

  const Vec3& localPosition() const { return localPos_; }
  const Quat& localRotation() const { return localRot_; }
  const Vec3& localScale() const { return localScale_; }
  void SetLocalPosition(const Vec3& p);
  void SetLocalRotation(const Quat& q);
  void SetLocalScale(const Vec3& s);
  void SetLocalPose(const Vec3& p, const Quat& q);
  Vec3 localEulerAngles() const { return ToEulerDegrees(localRot_); }
  void SetLocalEulerAngles(const Vec3& e) { SetLocalRotation(EulerDegrees(e)); }

  // World pose, worked out again only when it may have changed (read inline:
  // systems read poses thousands of times a frame).
  Vec3 position() const {
    if (dirty_) Recompute();
    return Vec3(world_[3]);
  }
  Quat rotation() const {
    if (dirty_) Recompute();
    return worldRot_;
  }
  Vec3 lossyScale() const {
    if (dirty_) Recompute();
    return worldScale_;
  }
  void SetPosition(const Vec3& p);
  void SetRotation(const Quat& q);
  void SetPositionAndRotation(const Vec3& p, const Quat& q);
  Vec3 eulerAngles() const { return ToEulerDegrees(rotation()); }
  void SetEulerAngles(const Vec3& e) { SetRotation(EulerDegrees(e)); }

  const Mat4& localToWorld() const {
    if (dirty_) Recompute();
    return world_;
  }
  Mat4 worldToLocal() const;
  Vec3 TransformPoint(const Vec3& p) const;
  Vec3 InverseTransformPoint(const Vec3& p) const;
  Vec3 TransformDirection(const Vec3& d) const { return rotation() * d; }
  Vec3 forward() const { return rotation() * kVecForward; }
  Vec3 right() const { return rotation() * kVecRight; }
  Vec3 up() const { return rotation() * kVecUp; }

  // Moves by `delta`, in world axes (true) or in the object's own axes (false).
  void Translate(const Vec3& delta, bool worldSpace = true);

  // Grows whenever this node's world pose may have changed (its own or an
  // ancestor's change). Systems that mirror poses (physics) compare it.
  uint64_t changeStamp() const { return stamp_; }
  // A watched node tells its scene when its pose may have changed (see
  // Scene::TakeWatchedChanges), so a system mirroring thousands of still
  // nodes looks only at the ones that moved.
  void SetWatched(bool on) { watched_ = on; }
  bool watched() const { return watched_; }

 private:
  friend class GameObject;
  friend class Scene;
  void MarkDirty();
  void Recompute() const;

  GameObject* owner_;
  Vec3 localPos_{0, 0, 0};
  Quat localRot_{1, 0, 0, 0};
  Vec3 localScale_{1, 1, 1};
  mutable Mat4 world_{1.0f};
  mutable Quat worldRot_{1, 0, 0, 0};
  mutable Vec3 worldScale_{1, 1, 1};
  mutable bool dirty_ = true;
  bool watched_ = false;
  uint64_t stamp_ = 1;
};

class GameObject : public Entity {
 public:
  GameObject(Scene& scene, std::string name);
  ~GameObject() override;
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  Scene& scene() const { return *scene_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  const std::string& name() const { return name_; }
  void SetName(std::string name);
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Runs Awake/OnEnable/OnDisable of the subtree as its activity changes.
  // Deactivation ends every routine owned by the subtree's components.
  void SetActive(bool active);
  // True once Destroy was called (the object goes away at the end of the frame).
  bool destroyPending() const { return destroyPending_; }

  // Parent tree. A null parent means the scene root.
  GameObject* parent() const { return parent_ && !parent_->sceneRoot_ ? parent_ : nullptr; }
  size_t childCount() const { return children_.size(); }
  GameObject* child(size_t index) const { return children_.at(index).get(); }
  // Moves under `parent` (null: the scene root), appended as the last child.
  // With worldPositionStays the world pose is kept, else the local pose.
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  size_t siblingIndex() const;
  void SetSiblingIndex(size_t index);
  bool IsChildOf(const GameObject& ancestor) const;
  // A descendant by relative path ("Body/Gears"), only direct names per step.
  GameObject* FindChild(std::string_view path) const;

  // Components. Lookups on the object ignore nothing; lookups below it skip
  // inactive objects unless asked.
  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  Component* AddComponent(std::unique_ptr<Component> component);
  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  using ComponentList =
      std::vector<std::unique_ptr<Component>, PoolAllocator<std::unique_ptr<Component>>>;
  const ComponentList& components() const { return components_; }

  // The shape of the subtree: a value that differs from every earlier one
  // returned for this object once anything below it (itself included) gained
  // or lost a child or a component, changed its child order or its name, or
  // went active or inactive. Poses do not count. Whoever keeps what a walk of
  // the subtree found asks this instead of walking again.
  uint64_t structureStamp() const;

 private:
  friend class Scene;
  friend class Transform;
  friend class Component;

  void UpdateActivity(bool parentActive);
  // Ask for the cache lines a wake reads first (see UpdateActivity).
  static void Prefetch(const GameObject& g);
  static void PrefetchLists(const GameObject& g);
  static void PrefetchComponents(const GameObject& g);
  void AttachComponent(Component* c);  // runs Awake/OnEnable when the object is active
  // This object's subtree changed shape: it and its ancestors take the
  // current stamp (structureStamp).
  void NoteStructureChange();

  Scene* scene_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // set when placed in the scene
  bool destroyPending_ = false;
  bool dead_ = false;
  bool freeLater_ = false;  // Scene::DestroyAndFreeLater
  bool inParts_ = false;    // Scene::DestroyInParts
  bool sceneRoot_ = false;  // the scene's hidden root, which parent() never names
  // A prepared tree's root: the objects the tree was built with, so placing
  // it counts them without a walk over thousands of objects.
  uint32_t preparedSize_ = 0;
  // See structureStamp: the clock's value at this subtree's last change.
  // Whenever an object holds the clock's current value, so do all its
  // ancestors, and a change stops at the first one already holding it.
  uint64_t structure_ = 0;
  GameObject* parent_ = nullptr;  // the scene's hidden root for top-level objects
  std::vector<std::unique_ptr<GameObject>, PoolAllocator<std::unique_ptr<GameObject>>> children_;
  ComponentList components_;
  Transform transform_;
};

// A component looked up once and kept: the lookup runs again only when it is
// asked about another object or the object's structure changed (a component
// added or destroyed, a move in the tree), so a per-frame lookup costs a
// comparison. What it keeps is a Ref: a destroyed target reads as null.
template <class T>
class CachedComponent {
 public:
  CachedComponent() = default;
  // A copy (a component cloned from a template) starts empty.
  CachedComponent(const CachedComponent&) {}
  CachedComponent& operator=(const CachedComponent&) {
    *this = CachedComponent();
    return *this;
  }
  // As g->GetComponent<T>().
  T* Get(const GameObject* g);
  // As g->GetComponentInParent<T>(): the object's whole chain of ancestors
  // lies in the tree of its topmost one, whose stamp covers them all.
  T* InParent(const GameObject* g);

 private:
  Ref<GameObject> asked_, top_;
  uint64_t stamp_ = 0;
  Ref<T> found_;
};

// ---- templates ----

inline Transform* Transform::parent() const {
  GameObject* p = owner_->parent();
  return p ? &p->transform() : nullptr;
}

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  c->SetHookMask(HookMaskOf<T>());
  T* raw = c.get();
  AddComponent(std::move(c));
  return raw;
}

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : components_) {
    if (c->destroyed_) continue;
    if (T* t = dynamic_cast<T*>(c.get())) return t;
  }
  return nullptr;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (const auto& ch : children_) {
    if (ch->dead_) continue;
    if (T* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  std::vector<const GameObject*> stack{this};
  // Depth-first, pre-order, children in order.
  while (!stack.empty()) {
    const GameObject* g = stack.back();
    stack.pop_back();
    if (g->dead_ || (!includeInactive && !g->activeInHierarchy_)) continue;
    for (const auto& c : g->components_) {
      if (c->destroyed_) continue;
      if (T* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    for (size_t i = g->children_.size(); i-- > 0;) stack.push_back(g->children_[i].get());
  }
  return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const GameObject* g = this; g != nullptr; g = g->parent()) {
    if (T* t = g->GetComponent<T>()) return t;
  }
  return nullptr;
}

template <class T>
T* Component::GetComponent() const {
  return object_ ? object_->GetComponent<T>() : nullptr;
}

template <class T>
T* CachedComponent<T>::Get(const GameObject* g) {
  if (!g) return nullptr;
  const uint64_t stamp = g->structureStamp();
  if (g != asked_.Get() || stamp != stamp_) {
    asked_ = Ref<GameObject>(const_cast<GameObject*>(g));
    stamp_ = stamp;
    found_ = Ref<T>(g->GetComponent<T>());
  }
  return found_.Get();
}

template <class T>
T* CachedComponent<T>::InParent(const GameObject* g) {
  if (!g) return nullptr;
  const GameObject* top = g;
  while (const GameObject* p = top->parent()) top = p;
  const uint64_t stamp = top->structureStamp();
  if (g != asked_.Get() || top != top_.Get() || stamp != stamp_) {
    asked_ = Ref<GameObject>(const_cast<GameObject*>(g));
    top_ = Ref<GameObject>(const_cast<GameObject*>(top));
    stamp_ = stamp;
    found_ = Ref<T>(g->GetComponentInParent<T>());
  }
  return found_.Get();
}

}  // namespace swathe
