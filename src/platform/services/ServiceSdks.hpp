// The two outside services the game reports to: a social network, told that
// the app was activated, and an install-attribution service, started with a
// developer key and an application id and sent named events.
//
// Neither has a server here. The desktop stands in with local substitutes that
// accept every call and append it to the event log (EventLog.hpp); the
// developer key never reaches the file whole, only masked ("ab…yz"). Without
// a valid key the attribution service is off and drops every call. Tests use
// the recording doubles, which keep the calls and let the test decide when
// the social network finishes initialising.
//
// All calls, and every callback, happen on the main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/Scene.hpp"

namespace swathe {

class SocialNetwork {
 public:
  virtual ~SocialNetwork() = default;
  virtual bool IsInitialized() = 0;
  // Starts initialising; `done` is called once when it has finished.
  virtual void Initialize(std::function<void()> done) = 0;
  virtual void ActivateApp() = 0;
  // Once a frame on the main thread; delivers what has finished. Cheap when
  // nothing has.
  virtual void Poll() {}

  // The service the game uses; a local substitute until something else is set.
  static SocialNetwork& Main();
  // Replaces it (null: back to a fresh local substitute).
  static SocialNetwork& SetMain(std::unique_ptr<SocialNetwork> social);
};

using EventValues = std::map<std::string, std::string>;

class InstallAttribution {
 public:
  virtual ~InstallAttribution() = default;
  virtual void SetDeveloperKey(std::string_view key) = 0;
  virtual void SetAppId(std::string_view appId) = 0;
  // Later callbacks, if any, go by method name to the object named `callbackObject`.
  virtual void Start(std::string_view key, std::string_view callbackObject) = 0;
  virtual void ReportEvent(std::string_view name, const EventValues& values) = 0;

  // The service the game uses; off (every call dropped) until something else is set.
  static InstallAttribution& Main();
  // Replaces it (null: off again).
  static InstallAttribution& SetMain(std::unique_ptr<InstallAttribution> attribution);
};

// Initialised on the first Poll after Initialize, that is on the next frame.
class LocalSocialNetwork : public SocialNetwork {
 public:
  bool IsInitialized() override;
  void Initialize(std::function<void()> done) override;
  void ActivateApp() override;
  void Poll() override;

 private:
  bool initialized_ = false;
  std::vector<std::function<void()>> pending_;
};

class LocalAttribution : public InstallAttribution {
 public:
  void SetDeveloperKey(std::string_view key) override;
  void SetAppId(std::string_view appId) override;
  void Start(std::string_view key, std::string_view callbackObject) override;
  void ReportEvent(std::string_view name, const EventValues& values) override;
};

class OffAttribution : public InstallAttribution {
 public:
  void SetDeveloperKey(std::string_view) override {}
  void SetAppId(std::string_view) override {}
  void Start(std::string_view, std::string_view) override {}
  void ReportEvent(std::string_view, const EventValues&) override {}
};

// One call as a double saw it: its name and its arguments in order (an
// event's values follow its name as "key=value").
struct ServiceCall {
  std::string call;
  std::vector<std::string> args;
  bool operator==(const ServiceCall&) const = default;
};

class RecordingSocialNetwork : public SocialNetwork {
 public:
  bool initialized = false;
  std::vector<ServiceCall> calls;
  std::vector<std::function<void()>> pending;  // completion callbacks not yet called

  bool IsInitialized() override;
  void Initialize(std::function<void()> done) override;
  void ActivateApp() override;
  // Finishes initialising: sets `initialized` and calls every pending callback.
  void FinishInitialize();
  size_t Count(std::string_view call) const;
};

class RecordingAttribution : public InstallAttribution {
 public:
  std::vector<ServiceCall> calls;
  void SetDeveloperKey(std::string_view key) override;
  void SetAppId(std::string_view appId) override;
  void Start(std::string_view key, std::string_view callbackObject) override;
  void ReportEvent(std::string_view name, const EventValues& values) override;
};

// The attribution service's callback receiver: the service addresses its
// callbacks to the scene object named after this class.
class AttributionCallbacks : public Component {
 public:
  static constexpr const char* kClassName = "AttributionCallbacks";
};

// Lets the services take part in the frame: one Poll of the social network
// before each frame.
class ServicesSystem : public SceneSystem {
 public:
  void BeforeFrame() override { SocialNetwork::Main().Poll(); }
};

}  // namespace swathe
