// Component: the base of every behaviour attached to a GameObject.
//
// Hooks, in the order the frame calls them (see Scene.hpp for the frame):
//   Awake      once, when the object is first active (at instantiation or load)
//   OnEnable   each time the component becomes active and enabled
//   Start      once, before the component's first FixedUpdate/Update/LateUpdate
//   FixedUpdate every physics step; Update every frame; LateUpdate after Update
//   OnDisable  each time it stops being active and enabled
//   OnDestroy  once, when the object or the component is destroyed (if awoken)
// Contact hooks come from the physics system after each step.
//
// Hooks must stay public in derived classes: the engine detects at compile
// time which of Update/FixedUpdate/LateUpdate/Start a type overrides and only
// calls those, so 15,000 objects without Update cost nothing per frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/scene/Fields.hpp"
#include "platform/scene/Handle.hpp"
#include "platform/time/Routine.hpp"

namespace swathe {

class GameObject;
class Transform;
class Scene;
class Collider;
struct Collision;

enum HookBits : uint32_t {
  kHookStart = 1u << 0,
  kHookUpdate = 1u << 1,
  kHookFixedUpdate = 1u << 2,
  kHookLateUpdate = 1u << 3,
  // Contact hooks, so the physics world calls only the components that listen.
  kHookTriggerStay = 1u << 4,
  kHookTriggerEnterExit = 1u << 5,
  kHookCollisionStay = 1u << 6,
  kHookCollisionEnterExit = 1u << 7,
};

class Component : public Entity {
 public:
  Component() = default;
  // Copies carry field values and the hook mask only; the copy belongs to no object.
  Component(const Component& other);
  ~Component() override;

  GameObject* gameObject() const { return object_; }
  Transform& transform() const;
  Scene& scene() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view tag) const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;

  // Field declaration; derived classes call their base's Fields first.
  virtual void Fields(FieldVisitor&) {}
  // Checks that the loaded field values make sense together (for example, no
  // two records with one id). A non-empty answer fails the load with that text.
  // Runs as the file is read: template references hold their names, not yet
  // their templates.
  virtual std::string CheckData() const { return {}; }

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // Contact hooks (physics). `other` is the other collider; its object's tag
  // and body are reachable from it. Valid only during the call.
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  virtual void OnCollisionStay(const Collision& /*collision*/) {}
  virtual void OnCollisionExit(const Collision& /*collision*/) {}

  // App pause and resume, forwarded by the runner to every active component.
  virtual void OnApplicationPause(bool /*paused*/) {}
  // Whether Update still runs while the scene is held (Scene::SetHeld): menus
  // and their tweens, not the game.
  virtual bool RunsWhileHeld() const { return false; }

  // Routines owned by this component (see Routine.hpp).
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();
  // Waits `dtime` seconds of scaled game time, then calls `callback` once; the
  // callback does not run when the object is deactivated or destroyed first.
  void DelayActoin(float dtime, std::function<void()> callback);

  // Timers by name: a first delay, then every `period` seconds of game time
  // (period <= 0: once). Cancelled by name, and when the component is destroyed.
  void InvokeRepeating(const std::string& name, float firstDelay, float period,
                       std::function<void()> fn);
  void Invoke(const std::string& name, float delay, std::function<void()> fn);
  void CancelInvoke(const std::string& name);
  void CancelInvoke();
  bool IsInvoking(const std::string& name) const;

  // Engine bookkeeping; not for game code.
  uint32_t hookMask() const { return hookMask_; }
  void SetHookMask(uint32_t mask) { hookMask_ = mask; }

 private:
  friend class GameObject;
  friend class Scene;
  friend class RoutineScheduler;

  GameObject* object_ = nullptr;
  uint32_t hookMask_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool destroyed_ = false;
  bool liveHooks_ = false;  // currently counted as active-and-enabled
  int hookSlot_[3] = {-1, -1, -1};
  uint32_t routineCount_ = 0;
  uint32_t invokeCount_ = 0;
};

// Which hooks a component type overrides, found at compile time.
template <class T>
constexpr uint32_t HookMaskOf() {
  uint32_t m = 0;
  if constexpr (!std::is_same_v<decltype(&T::Start), decltype(&Component::Start)>) m |= kHookStart;
  if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>)
    m |= kHookUpdate;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>)
    m |= kHookFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>)
    m |= kHookLateUpdate;
  if constexpr (!std::is_same_v<decltype(&T::OnTriggerStay), decltype(&Component::OnTriggerStay)>)
    m |= kHookTriggerStay;
  if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter),
                                decltype(&Component::OnTriggerEnter)> ||
                !std::is_same_v<decltype(&T::OnTriggerExit), decltype(&Component::OnTriggerExit)>)
    m |= kHookTriggerEnterExit;
  if constexpr (!std::is_same_v<decltype(&T::OnCollisionStay),
                                decltype(&Component::OnCollisionStay)>)
    m |= kHookCollisionStay;
  if constexpr (!std::is_same_v<decltype(&T::OnCollisionEnter),
                                decltype(&Component::OnCollisionEnter)> ||
                !std::is_same_v<decltype(&T::OnCollisionExit),
                                decltype(&Component::OnCollisionExit)>)
    m |= kHookCollisionEnterExit;
  return m;
}

template <class T>
const RefType& RefTypeFor() {
  if constexpr (std::is_same_v<T, GameObject>) {
    // GameObject may be incomplete here; a reference to an object needs no type test.
    static const RefType type{nullptr, nullptr};
    return type;
  } else {
    static_assert(std::is_base_of_v<Component, T>, "Ref fields point at objects or components");
    static const RefType type{
        &typeid(T), [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }};
    return type;
  }
}

// Readable C++ type name (demangled) for messages.
std::string TypeNameOf(const std::type_info& type);

}  // namespace swathe
