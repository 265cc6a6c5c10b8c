#include "core/ObjectPooler.hpp"

#include "platform/base/Log.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"

namespace swathe {

ManagerRef<ObjectPooler> ObjectPooler::instance;
std::function<void()> ObjectPooler::LoadAsnyPoolCallback;

void ObjectPooler::Awake() {
  instance = this;
  dictionaryPool.clear();
}

void ObjectPooler::Start() { StartRoutine(LoadAsnyPool()); }

Routine ObjectPooler::LoadAsnyPool() {
  // The list is copied: the scene data of this component stays as loaded.
  const std::vector<PoolTemplate> templates = PooledObjects;
  for (const PoolTemplate& t : templates) {
    co_await WaitForSeconds(0.05);
    InitPoolTemplate(t.Name, t.Prefab, t.SpwanNum);
  }
  if (LoadAsnyPoolCallback) LoadAsnyPoolCallback();
}

void ObjectPooler::InitPoolTemplate(const std::string& poolKey,
                                    const TemplateOf<GameObject>& prefab, int initialSize) {
  if (!prefab) {
    Log::Error("Cannot create pool " + poolKey + " with a null prefab");
    return;
  }
  PoolType& pool = dictionaryPool[poolKey];
  pool = PoolType{};
  pool.prefab = prefab;
  for (int i = 0; i < initialSize; ++i) {
    GameObject* go = Instantiate(scene(), prefab);
    go->SetParent(gameObject(), true);
    go->SetActive(false);
    Adopt(go, pool);
  }
}

namespace {
uint64_t Key(const GameObject* go) {
  return (static_cast<uint64_t>(go->handleIndex()) << 32) | go->handleGeneration();
}
}  // namespace

void ObjectPooler::Adopt(GameObject* go, PoolType& pool) {
  pool.listGameObjects.push_back(Ref<GameObject>(go));
  pooled_.insert(Key(go));
}

bool ObjectPooler::IsPooled(const GameObject* go) const { return go && pooled_.count(Key(go)) > 0; }

bool ObjectPooler::HasPooledUnder(const GameObject& root) const {
  for (const uint64_t key : pooled_) {
    Entity* e = handles::Lookup(static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key));
    const auto* go = static_cast<const GameObject*>(e);
    if (go && (go == &root || go->IsChildOf(root))) return true;
  }
  return false;
}

GameObject* ObjectPooler::Take(const std::string& poolKey, const Vec3* position,
                               const Quat* rotation) {
  auto it = dictionaryPool.find(poolKey);
  if (it == dictionaryPool.end()) {
    Log::Error("Trying to get pooled object " + poolKey + ", but the pool has not been created");
    return nullptr;
  }
  PoolType& pool = it->second;
  GameObject* free = nullptr;
  for (const Ref<GameObject>& ref : pool.listGameObjects) {
    GameObject* g = ref.Get();
    if (g && !g->activeSelf()) {
      free = g;
      break;
    }
  }
  if (!free) {
    // Every object is out: the pool grows by one, handed out as instantiated.
    GameObject* made = position ? Instantiate(scene(), pool.prefab, *position, *rotation)
                                : Instantiate(scene(), pool.prefab);
    Adopt(made, pool);
    return made;
  }
  free->SetParent(nullptr, true);
  // Children the object gained while it was out go back to the root, inactive.
  const size_t templateChildren = pool.prefab.def()->RootChildCount();
  while (free->childCount() > templateChildren) {
    GameObject* extra = free->child(free->childCount() - 1);
    extra->SetParent(nullptr, true);
    extra->SetActive(false);
  }
  if (position) {
    free->transform().SetPosition(*position);
    free->transform().SetRotation(*rotation);
  }
  free->SetActive(true);
  return free;
}

GameObject* ObjectPooler::GetPooledGameObject(const std::string& poolKey) {
  return Take(poolKey, nullptr, nullptr);
}

GameObject* ObjectPooler::GetPooledGameObject(const std::string& poolKey, const Vec3& position,
                                              const Quat& rotation) {
  return Take(poolKey, &position, &rotation);
}

void ObjectPooler::DestroyGameObject(GameObject* go) {
  if (!go) return;
  go->SetActive(false);
  // Only pool objects come back out. Anything else handed in (the crops of
  // every segment) would pile up under this node race after race, so it goes
  // away at the end of the frame, where it is: parking it here first only to
  // take it out of this node's long child list again cost more than the rest.
  if (!IsPooled(go)) {
    scene().Destroy(go);
    return;
  }
  go->SetParent(gameObject(), true);
  go->transform().SetPosition(Vec3(0));
  go->transform().SetRotation(Quat(1, 0, 0, 0));
}

void ObjectPooler::DestroyGameObjectByPoolName(const std::string& poolKey) {
  auto it = dictionaryPool.find(poolKey);
  if (it == dictionaryPool.end()) {
    Log::Error("Trying to get pooled object " + poolKey + ", but the pool has not been created");
    return;
  }
  for (const Ref<GameObject>& ref : it->second.listGameObjects) {
    GameObject* g = ref.Get();
    if (!g || !g->activeSelf()) continue;
    g->SetActive(false);
    g->transform().SetPosition(Vec3(0));
    g->transform().SetRotation(Quat(1, 0, 0, 0));
  }
}

const PoolType* ObjectPooler::FindPool(const std::string& poolKey) const {
  auto it = dictionaryPool.find(poolKey);
  return it == dictionaryPool.end() ? nullptr : &it->second;
}

}  // namespace swathe
