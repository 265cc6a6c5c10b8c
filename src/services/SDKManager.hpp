// SDKManager: starts the two outside services at launch (the social network,
// told that the app was activated, and the install-attribution service,
// started with the developer key and the application id), and tells the
// social network again whenever the app is resumed. Made on first use of
// Instance(); the game manager asks for it as it is created.
//
// It also applies the player's switch for the local event log, which the
// settings panel changes through SetEventLogOff.
#pragma once

#include <string>

#include "platform/scene/Component.hpp"
#include "platform/services/ServiceSdks.hpp"

namespace swathe {

class SDKManager : public Component {
 public:
  static constexpr const char* kAppId = "com.mardel.gvk7";
  // Store key of the event-log switch: 1 off, 0 (or absent) on.
  static constexpr const char* kEventLogOffKey = "EventLogOff";

  static bool Inited;  // set by InitSDK, never cleared

  // The manager, made (object "SDKManager" in the current scene) on first use.
  // Null only when there is no scene.
  static SDKManager* Instance();

  void Awake() override;
  void Start() override;
  void OnApplicationPause(bool paused) override;

  void InitSDK();
  void InitServices();
  void InitAttribution();
  void ReportGameEvent(const std::string& eventKey);

  static bool EventLogOff();
  // Stores the switch at once and applies it to the event log.
  static void SetEventLogOff(bool off);

  // For tests: the callback receiver made by InitAttribution, or null.
  AttributionCallbacks* callbacks() const { return attributionCallbacks.Get(); }

 private:
  void ActivateSocial();

  static Ref<SDKManager> m_Instance;
  Ref<AttributionCallbacks> attributionCallbacks;
};

}  // namespace swathe
