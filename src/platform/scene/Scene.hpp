// Scene: owns every GameObject and runs the frame.
//
// One frame, in order (Frame()):
//   1. clock advances; systems' BeforeFrame (input is gathered here)
//   2. pending Start hooks
//   3. physics steps, as many as scaled time asks for; per step: pending Starts,
//      every FixedUpdate, then each system's FixedStep (Bullet step, contact hooks)
//   4. pending Starts, every Update
//   5. routines waiting for game time, real time or the next frame; named timers
//   6. pending Starts, every LateUpdate (the camera)
//   7. systems' Render
//   8. routines waiting for the end of the frame
//   9. delayed destructions that are due, then every pending destruction
// Loops walk a snapshot of their list: objects made during a phase join the
// next phase; objects destroyed during a phase are skipped.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/Fields.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/time/Clock.hpp"
#include "platform/time/Routine.hpp"

namespace swathe {

class TemplateDef;
class RoutineScheduler;

// Settings of the launch scene ("settings" in scene.json).
// Colliders on `layer` never meet colliders on the `ignores` layers: no
// contact, no push, no trigger overlap (raycasts are not affected). Both ways.
struct LayerCollisionRule {
  std::string layer;
  std::vector<std::string> ignores;
  void Fields(FieldVisitor& v) {
    v("layer", layer);
    v("ignores", ignores);
  }
};

struct SceneSettings {
  float physicsStep = 0.02f;  // seconds of game time per physics step
  Vec3 gravity{0, -9.81f, 0};
  std::vector<std::string> layers;  // up to 32 names; index = layer number
  int targetFrameRate = 60;
  std::vector<LayerCollisionRule> ignoreLayerCollisions;

  void Fields(FieldVisitor& v) {
    v("physicsStep", physicsStep);
    v("gravity", gravity, FieldRange{-1000, 1000});
    v("layers", layers);
    v("targetFrameRate", targetFrameRate, FieldRange{1, 1000});
    v("ignoreLayerCollisions", ignoreLayerCollisions);
  }
  // Layer number of a name, or -1.
  int LayerIndex(std::string_view name) const;
};

// Engine-side services that take part in the frame (physics, rendering, input).
class SceneSystem {
 public:
  virtual ~SceneSystem() = default;
  virtual void BeforeFrame() {}
  virtual void FixedStep(float /*dt*/) {}
  virtual void Render() {}
  virtual void EndFrame() {}
};

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // The scene the static accessors (Time, Scene::Current) read: the last one
  // made that is still alive.
  static Scene* Current();

  SceneSettings& settings() { return settings_; }
  const SceneSettings& settings() const { return settings_; }
  void ApplySettings(const SceneSettings& s);
  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }

  // Objects.
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  // Builds a fresh tree from a parsed template. With a parent the template's
  // local pose is kept relative to it; with a position and rotation those are
  // the new root's world pose. Awake/OnEnable run before this returns.
  GameObject* Instantiate(const TemplateDef& def, GameObject* parent = nullptr);
  GameObject* Instantiate(const TemplateDef& def, const Vec3& position, const Quat& rotation,
                          GameObject* parent = nullptr);
  // Builds a tree from a template ahead of time, outside the scene: no hook
  // runs, nothing joins physics, the scene does not list or count it. Building
  // is about half of what a big template (a 1,500-copy tree) costs, so it
  // can happen on a quiet frame; InstantiatePrepared later puts the tree in
  // place and wakes it exactly as Instantiate would have. The handle reads
  // empty once the tree is used or discarded.
  Ref<GameObject> Prepare(const TemplateDef& def);
  // The same, in parts: each call builds up to `budget` more objects of the
  // job's tree (a nested copy counts as its objects) and returns true once the
  // tree is whole, its references resolved, and ready for InstantiatePrepared.
  // A tree of 1,500 copies is thousands of objects: built a slice a frame, no
  // frame pays for all of it. The job starts over if its tree is discarded.
  struct PrepareJob {
    const TemplateDef* def = nullptr;
    Ref<GameObject> tree;  // set once its first object exists
    bool done = false;
    size_t next = 0;                // the next object of def to build
    std::vector<GameObject*> made;  // made[i] is the copy of def->objects[i]
  };
  bool PrepareSome(PrepareJob& job, size_t budget);
  // Puts a prepared tree in the scene at this world pose (as Instantiate with a
  // position and rotation); null when the handle is empty.
  GameObject* InstantiatePrepared(const Ref<GameObject>& prepared, const Vec3& position,
                                  const Quat& rotation, GameObject* parent = nullptr);
  // Throws a prepared tree away unused.
  void DiscardPrepared(const Ref<GameObject>& prepared);
  // Loads every root of a scene definition (the launch scene).
  void Load(const TemplateDef& sceneDef);

  // Destroys at the end of this frame, or after `delay` seconds of game time.
  void Destroy(GameObject* object, float delay = 0);
  void Destroy(Component* component);
  // As Destroy (at the end of this frame, every hook as usual, handles empty
  // from then on), but the memory of the tree goes back over the following
  // frames, a few hundred objects a frame: freeing a whole track of segments
  // at once is milliseconds of work in one frame.
  void DestroyAndFreeLater(GameObject* object);
  // For a whole track of segments, tens of thousands of objects: at the end of
  // this frame the tree goes inactive (every OnDisable runs, so nothing of it
  // takes part in physics, drawing or hooks from then on) and leaves its
  // parent and the scene's roots; then it is destroyed over the following
  // frames, a few hundred objects a frame (OnDestroy, handles empty) and its
  // memory freed after. Until its turn a handle to one of its objects still
  // reads the (inactive) object.
  void DestroyInParts(GameObject* object);
  // Now. Not from inside a hook loop of the same objects; used for teardown.
  void DestroyImmediate(GameObject* object);

  // The first active object with this name, or null. "A/B" walks a path from a root.
  GameObject* Find(std::string_view name) const;
  std::vector<GameObject*> Roots() const;
  // Objects that are still alive (not yet destroyed), for tests and tools.
  size_t ObjectCount() const { return objectCount_; }

  // Frame.
  void Frame(double realDelta);
  // Sends the app pause/resume notification to every active component.
  void NotifyApplicationPause(bool paused);
  // A held scene stands still while frames go on: the clock does not move and
  // no physics step, FixedUpdate, LateUpdate or routine runs, but the systems
  // still read input (buttons take taps), draw and end the frame, components
  // shown in the meantime get their Start, and the Update of components whose
  // RunsWhileHeld() is true runs with a game delta of 0 (unscaledDeltaTime is
  // the frame's real time). A game pause menu
  // holds the scene; releasing it goes on where the game stood.
  void SetHeld(bool held) { held_ = held; }
  bool held() const { return held_; }

  // Systems, called in the order they were added.
  template <class T, class... Args>
  T* AddSystem(Args&&... args) {
    auto s = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = s.get();
    systems_.push_back(std::move(s));
    systemCache_.clear();
    return raw;
  }
  // Looked up once per type: colliders and renderers ask on every enable.
  template <class T>
  T* GetSystem() const {
    static const size_t key = NextSystemKey();
    if (key < systemCache_.size() && systemCache_[key].known)
      return static_cast<T*>(systemCache_[key].system);
    T* found = nullptr;
    for (const auto& s : systems_)
      if ((found = dynamic_cast<T*>(s.get()))) break;
    if (systemCache_.size() <= key) systemCache_.resize(key + 1);
    systemCache_[key] = {found, true};
    return found;
  }

  RoutineScheduler& routines() { return *routines_; }

  // Watched transforms (Transform::SetWatched) whose pose may have changed
  // since the last call, in the order they changed; may hold duplicates and
  // objects destroyed since.
  std::vector<Ref<GameObject>> TakeWatchedChanges() {
    std::vector<Ref<GameObject>> out;
    out.swap(watchedChanges_);
    return out;
  }
  void NoteWatchedChange(GameObject& object) {
    watchedChanges_.push_back(Ref<GameObject>(&object));
  }

 private:
  void HeldFrame(double realDelta);
  friend class GameObject;
  friend class Component;

  struct HookList {
    std::vector<Component*> items;
    size_t holes = 0;
  };
  enum HookIndex { kFixed = 0, kUpdate = 1, kLate = 2 };

  void ComponentWentLive(Component* c);
  void ComponentWentDead(Component* c);
  void RegisterHooks(Component* c);
  void UnregisterHooks(Component* c);
  void FlushStarts();
  void RunHooks(HookIndex which);
  void CompactHooks();
  // Frees up to `budget` objects of trees destroyed with DestroyAndFreeLater.
  void FreeSome(size_t budget);
  // Destroys about `budget` objects of the trees given to DestroyInParts.
  void DismantleSome(size_t budget);
  void DestroyComponentNow(Component* c);
  void FlushDestroys();
  GameObject* BuildFromTemplate(const TemplateDef& def, size_t first, GameObject* parent,
                                std::vector<GameObject*>& made);
  // Builds object i of def (a nested copy whole) under `parent`, into made[base + i - first].
  void BuildOne(const TemplateDef& def, size_t i, size_t first, GameObject* parent,
                std::vector<GameObject*>& made, size_t base);
  // A new tree from a template, references resolved, under `parent` but not yet awake.
  GameObject* BuildDetached(const TemplateDef& def, GameObject* parent);

  SceneSettings settings_;
  Clock clock_;
  bool held_ = false;
  std::unique_ptr<GameObject> root_;
  std::unique_ptr<GameObject> prepared_;                // holds prepared trees, never active
  std::vector<std::unique_ptr<GameObject>> graveyard_;  // destroyed, memory not yet freed
  std::unique_ptr<GameObject> dismantling_;             // inactive, destroyed in parts
  Ref<GameObject> dismantleAt_;                         // the subtree being taken apart
  HookList hooks_[3];
  std::vector<Ref<Component>> startQueue_;
  std::vector<Ref<GameObject>> pendingDestroy_;
  std::vector<Ref<Component>> pendingComponentDestroy_;
  struct DelayedDestroy {
    Ref<GameObject> object;
    double due;
  };
  std::vector<DelayedDestroy> delayedDestroy_;
  std::vector<std::unique_ptr<SceneSystem>> systems_;
  struct CachedSystem {
    void* system = nullptr;
    bool known = false;
  };
  static size_t NextSystemKey();
  mutable std::vector<CachedSystem> systemCache_;
  std::vector<GameObject*> buildScratch_;
  std::vector<Ref<Component>> startScratch_;
  std::vector<Ref<GameObject>> watchedChanges_;
  std::unique_ptr<RoutineScheduler> routines_;
  size_t objectCount_ = 0;
  size_t freedSinceSort_ = 0;  // objects freed since the heap last sorted its small blocks in
  Scene* previousCurrent_ = nullptr;
};

}  // namespace swathe
