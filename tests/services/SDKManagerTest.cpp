/*
 * Checks how the SDK manager starts the social and attribution services, what it sends on pause
 * and resume, and how its event log switch survives a relaunch. Both services are recording
 * doubles, and the social one holds back its initialisation until the test calls FinishInitialize,
 * so the state in between can be examined. Tests either launch through a GameManager scene or ask
 * for the manager in an empty scene, then step frames and compare the recorded calls.
 */
#include <gtest/gtest.h>

#include "core/GameManager.hpp"
#include "platform/services/EventLog.hpp"
#include "platform/services/ServiceConfig.hpp"
#include "platform/services/ServiceSdks.hpp"
#include "services/SDKManager.hpp"
#include "support/CoreTestSupport.hpp"

namespace swathe {
namespace {

constexpr const char* kKey = "abcdefghijKLMNOPQRST09";

// The two outside services replaced by recording doubles, a key configured.
class SdkStartup : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    social = static_cast<RecordingSocialNetwork*>(
        &SocialNetwork::SetMain(std::make_unique<RecordingSocialNetwork>()));
    attribution = static_cast<RecordingAttribution*>(
        &InstallAttribution::SetMain(std::make_unique<RecordingAttribution>()));
    ServiceConfig::Current().attributionKey = kKey;
    // This flag is static and keeps its value from one test to the next, so a launch here would
    // otherwise find the startup already done.
    SDKManager::Inited = false;
  }
  void TearDown() override {
    CoreTest::TearDown();
    SocialNetwork::SetMain(nullptr);
    InstallAttribution::SetMain(nullptr);
    ServiceConfig::Current() = ServiceConfig();
    // The event log is global as well; the switch test can leave it off if it stops early.
    EventLog::Main().SetEnabled(true);
  }
  void Launch() {
    LoadScene(R"({"objects": [{"name": "GameManager", "components": [{"type": "GameManager"}]}]})");
  }
  // Counts by walking the whole tree with an explicit stack. Find returns a single object and
  // couldn't show a duplicate.
  size_t ObjectsNamed(const std::string& name) const {
    size_t n = 0;
    std::vector<GameObject*> stack = scene->Roots();
    while (!stack.empty()) {
      GameObject* g = stack.back();
      stack.pop_back();
      if (g->name() == name) ++n;
      for (size_t i = 0; i < g->childCount(); ++i) stack.push_back(g->child(i));
    }
    return n;
  }

  RecordingSocialNetwork* social = nullptr;
  RecordingAttribution* attribution = nullptr;
};

TEST_F(SdkStartup, LaunchStartsBothServicesOnce) {
  Launch();
  // More than one frame, so that a startup repeated by a later frame would show up in the counts.
  Frames(3);
  EXPECT_EQ(ObjectsNamed("SDKManager"), 1u);
  EXPECT_EQ(ObjectsNamed("AttributionCallbacks"), 1u);
  GameObject* manager = scene->Find("SDKManager");
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->childCount(), 1u);
  EXPECT_EQ(manager->child(0)->name(), "AttributionCallbacks");
  EXPECT_NE(manager->child(0)->GetComponent<AttributionCallbacks>(), nullptr);
  EXPECT_EQ(SDKManager::Instance(), manager->GetComponent<SDKManager>());
  EXPECT_TRUE(SDKManager::Inited);
  // This line is logged when the manager has to start itself. Its absence shows that the launch
  // had already started the services.
  EXPECT_FALSE(Log::Contains("AndroidSdkManager Start()"));

  // The list is exact: no activation is sent while the initialisation is pending. It follows only
  // after FinishInitialize below.
  EXPECT_EQ(social->calls, (std::vector<ServiceCall>{{"isInitialized", {}}, {"initialize", {}}}));
  EXPECT_EQ(attribution->calls,
            (std::vector<ServiceCall>{{"setDeveloperKey", {kKey}},
                                      {"setAppId", {"com.mardel.gvk7"}},
                                      {"start", {kKey, "AttributionCallbacks"}}}));
  social->FinishInitialize();
  EXPECT_EQ(social->Count("activateApp"), 1u);
}

TEST_F(SdkStartup, ResumeActivatesAgainAndPauseSendsNothing) {
  Launch();
  Frames(1);
  const size_t before = social->calls.size();
  scene->NotifyApplicationPause(true);
  // The total is compared, so a pause may not even ask whether the service is initialised.
  EXPECT_EQ(social->calls.size(), before);
  EXPECT_TRUE(attribution->calls.size() == 3);
  // Still not initialised: a second initialisation, with its own activation.
  scene->NotifyApplicationPause(false);
  EXPECT_EQ(social->Count("initialize"), 2u);
  EXPECT_EQ(social->pending.size(), 2u);
  // One call completes both pending initialisations, the launch's and the resume's, and each
  // brings its own activation: 2. The resume after that adds the third without initialising again.
  social->FinishInitialize();
  EXPECT_EQ(social->Count("activateApp"), 2u);
  // Once initialised, a resume reports the activation straight away.
  scene->NotifyApplicationPause(true);
  scene->NotifyApplicationPause(false);
  EXPECT_EQ(social->Count("activateApp"), 3u);
  EXPECT_EQ(social->Count("initialize"), 2u);
  EXPECT_EQ(attribution->calls.size(), 3u);  // the attribution service starts once
}

TEST_F(SdkStartup, AManagerMadeWithoutTheGameManagerStartsItself) {
  LoadScene(R"({"objects": []})");
  // The scene is empty, so the first access creates the manager and the second must return the
  // same one. Nothing is sent to the social service until a frame runs.
  SDKManager* manager = SDKManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(SDKManager::Instance(), manager);
  EXPECT_TRUE(social->calls.empty());
  Frames(1);
  EXPECT_TRUE(Log::Contains("AndroidSdkManager Start()"));
  EXPECT_EQ(social->Count("initialize"), 1u);
  EXPECT_EQ(attribution->calls.size(), 3u);
  // A second frame must not start it again.
  Frames(1);
  EXPECT_EQ(Log::Count("AndroidSdkManager Start()"), 1u);
  manager->ReportGameEvent("level_up");
  EXPECT_EQ(attribution->calls.back(), (ServiceCall{"reportEvent", {"level_up"}}));
}

TEST_F(SdkStartup, TheEventLogSwitchIsStoredAndApplied) {
  EXPECT_FALSE(SDKManager::EventLogOff());
  SDKManager::SetEventLogOff(true);
  EXPECT_EQ(Store::Main().GetInt("EventLogOff", 0), 1);
  // The setter saves at once; the setting doesn't wait for a later save.
  EXPECT_FALSE(Store::Main().HasUnsavedChanges());
  EXPECT_FALSE(EventLog::Main().enabled());
  // The next launch finds it off before the services are started.
  EventLog::Main().SetEnabled(true);
  // The store is reopened from the same directory and the log was just switched back on, so only
  // the launch reading the saved value can turn it off.
  OpenStore();
  Launch();
  EXPECT_FALSE(EventLog::Main().enabled());
  SDKManager::SetEventLogOff(false);
  EXPECT_TRUE(EventLog::Main().enabled());
}

}  // namespace
}  // namespace swathe
