#include "services/SDKManager.hpp"

#include "platform/base/Log.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/services/EventLog.hpp"
#include "platform/services/ServiceConfig.hpp"
#include "platform/services/ServiceSdks.hpp"
#include "platform/store/Store.hpp"

namespace swathe {

bool SDKManager::Inited = false;
Ref<SDKManager> SDKManager::m_Instance;

SDKManager* SDKManager::Instance() {
  Scene* scene = Scene::Current();
  SDKManager* current = m_Instance.Get();
  // A manager of a scene that is gone reads as empty; one of an older scene
  // that is still alive is not this scene's.
  if (current && &current->scene() == scene) return current;
  if (!scene) return nullptr;
  GameObject* object = scene->CreateObject("SDKManager");
  current = object->AddComponent<SDKManager>();
  m_Instance = current;
  return current;
}

void SDKManager::Awake() { EventLog::Main().SetEnabled(!EventLogOff()); }

void SDKManager::Start() {
  if (!Inited) {
    Log::Info("AndroidSdkManager Start()");
    InitSDK();
  }
  // There is one scene for the whole run, so the manager outlives nothing
  // that could take it away; no mark is needed to keep it.
}

void SDKManager::OnApplicationPause(bool paused) {
  if (!paused) ActivateSocial();
}

void SDKManager::InitSDK() {
  Inited = true;
  InitServices();
}

void SDKManager::ActivateSocial() {
  SocialNetwork& social = SocialNetwork::Main();
  if (social.IsInitialized()) {
    social.ActivateApp();
  } else {
    // The service may be replaced before it answers: ask for it by then.
    social.Initialize([] { SocialNetwork::Main().ActivateApp(); });
  }
}

void SDKManager::InitServices() {
  ActivateSocial();
  InitAttribution();
}

void SDKManager::InitAttribution() {
  const std::string& key = ServiceConfig::Current().attributionKey;
  InstallAttribution& attribution = InstallAttribution::Main();
  attribution.SetDeveloperKey(key);
  attribution.SetAppId(kAppId);
  attribution.Start(key, AttributionCallbacks::kClassName);
  if (!attributionCallbacks) {
    GameObject* object = scene().CreateObject(AttributionCallbacks::kClassName, gameObject());
    attributionCallbacks = object->AddComponent<AttributionCallbacks>();
  }
}

void SDKManager::ReportGameEvent(const std::string& eventKey) {
  InstallAttribution::Main().ReportEvent(eventKey, {});
}

bool SDKManager::EventLogOff() { return Store::Main().GetInt(kEventLogOffKey, 0) > 0; }

void SDKManager::SetEventLogOff(bool off) {
  Store::Main().SetInt(kEventLogOffKey, off ? 1 : 0);
  Store::Main().Save();
  EventLog::Main().SetEnabled(!off);
}

}  // namespace swathe
