// ObjectPooler: named pools of reusable objects. At launch it makes one pool
// every 0.05 s of game time, behind the loading cover, then fires its
// completion callback once. An object is free while its own active flag is off.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/ManagerRef.hpp"

namespace swathe {

struct PoolTemplate {
  std::string Name;
  int SpwanNum = 2;
  TemplateOf<GameObject> Prefab;

  void Fields(FieldVisitor& v) {
    v("Name", Name);
    v("SpwanNum", SpwanNum, FieldRange{0, 1000});  // all made at launch
    v("Prefab", Prefab);
  }
};

struct PoolType {
  TemplateOf<GameObject> prefab;
  std::vector<Ref<GameObject>> listGameObjects;  // every object the pool made, in order
};

class ObjectPooler : public Component {
 public:
  static ManagerRef<ObjectPooler> instance;
  // Invoked once when every pool exists; set by the game manager.
  static std::function<void()> LoadAsnyPoolCallback;

  std::vector<PoolTemplate> PooledObjects;

  void Fields(FieldVisitor& v) override { v("PooledObjects", PooledObjects); }
  void Awake() override;
  void Start() override;

  Routine LoadAsnyPool();
  void InitPoolTemplate(const std::string& poolKey, const TemplateOf<GameObject>& prefab,
                        int initialSize);
  GameObject* GetPooledGameObject(const std::string& poolKey);
  GameObject* GetPooledGameObject(const std::string& poolKey, const Vec3& position,
                                  const Quat& rotation);
  void DestroyGameObject(GameObject* go);
  void DestroyGameObjectByPoolName(const std::string& poolKey);

  // For tests and tools.
  const PoolType* FindPool(const std::string& poolKey) const;
  // True when the object was made by one of the pools.
  bool IsPooled(const GameObject* go) const;
  // True when an object made by one of the pools is `root` or lies below it:
  // a look over the pools' few objects instead of a walk over a big tree.
  bool HasPooledUnder(const GameObject& root) const;

 private:
  GameObject* Take(const std::string& poolKey, const Vec3* position, const Quat* rotation);
  void Adopt(GameObject* go, PoolType& pool);
  std::unordered_map<std::string, PoolType> dictionaryPool;
  // Handles of every object a pool made (slot and generation), for IsPooled.
  std::unordered_set<uint64_t> pooled_;
};

}  // namespace swathe
