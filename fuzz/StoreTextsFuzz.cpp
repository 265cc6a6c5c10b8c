// The store's stored texts and numbers, as a damaged or hand-edited store may
// hold them: the input is "key=value" lines (a value that reads as a whole
// number is stored as one). The game's launch scene runs on that store until
// the menu is up, then the progress calls that read and write it run.
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.hpp"
#include "core/DataManager.hpp"
#include "core/GameManager.hpp"
#include "core/PrefabManager.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "platform/store/Store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace swathe;
  TemplateLibrary& lib = fuzz::GameLibrary();
  std::unique_ptr<Store> store = Store::InMemory();
  for (const std::string& line : fuzz::Split(fuzz::Text(data, size), '\n')) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    int64_t n = 0;
    const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec == std::errc() && p == value.data() + value.size() && !value.empty())
      store->SetInt64(key, n);
    else
      store->SetString(key, value);
  }
  store->Save();
  Store::SetMain(std::move(store));
  std::unique_ptr<Scene> scene = fuzz::MakeScene(lib);
  scene->Load(*lib.scene());
  for (int i = 0; i < 40 && !(GameManager::Instance && GameManager::Instance->isLoaded); ++i)
    scene->Frame(1.0 / 60);
  if (DataManager* dm = DataManager::Instance.Get()) {
    DataManager::PlayerLevel();
    DataManager::PlayerCheckPoint();
    DataManager::PlayerScore();
    const std::string current = DataManager::CurrentKnife();
    dm->HasNeedUnlockKnife();
    dm->GetUnlockKnifeNum();
    dm->IsKnifeUnLockById(current);
    dm->GetKnifeUnlockLevelID(current);
    dm->AddKnifeAdsNumById(current);
    dm->GetKnifeAdsNumById(current);
    if (PrefabManager::Instance) {
      for (const KnifeData& k : PrefabManager::Instance->cutterDatas) {
        dm->AddKnifeAdsNumById(k.id);
        dm->IsKnifeUnLockById(k.id);
      }
    }
    dm->LoadData();
  }
  scene->Frame(1.0 / 60);
  scene.reset();
  Store::SetMain(nullptr);
  return 0;
}
