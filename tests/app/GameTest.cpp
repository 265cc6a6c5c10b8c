// A real launch with the services configured: the configuration file in the
// data directory, a time server on 127.0.0.1, the local event log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/App.hpp"
#include "core/GameManager.hpp"
#include "platform/base/Log.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/services/Clock.hpp"
#include "platform/services/EventLog.hpp"
#include "platform/store/Store.hpp"
#include "support/SntpResponder.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

using namespace std::chrono;

constexpr const char* kKey = "Zq0123456789abcdefghXy";

class GameServices : public ::testing::Test {
 protected:
  void TearDown() override {
    DeviceClock::SetOverride(std::nullopt);
    unsetenv("SWATHE_ATTRIBUTION_KEY");
    Store::SetMain(nullptr);
  }
  Options MakeOptions() {
    Options o;
    o.mode = RunMode::Headless;
    o.frames = 10;
    o.dataDir = data.path();
    o.assetsDir = SWATHE_TEST_ASSETS;
    return o;
  }
  void WriteConfig(const std::string& text) { std::ofstream(data / "config.json") << text; }
  std::string ReadAll(const std::string& name) {
    std::ifstream in(data / name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::vector<std::pair<std::string, std::string>> Calls() {
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(data / "events.jsonl");
    for (std::string line; std::getline(in, line);) {
      auto j = nlohmann::json::parse(line);
      out.emplace_back(j["service"].get<std::string>(), j["call"].get<std::string>());
    }
    return out;
  }
  test::TempDir data;
};

TEST_F(GameServices, ALaunchWritesTheStartUpCallsAndEveryResumeAddsAnActivation) {
  const UtcTime serverTime = sys_days(year(2030) / May / 5) + hours(5);
  test::SntpResponder server(test::SntpResponder::Mode::Answer, serverTime, 2, milliseconds(10000));
  WriteConfig(R"({"timeServers": ["127.0.0.1:)" + std::to_string(server.port()) +
              R"("], "attributionKey": ")" + kKey + R"("})");
  std::string error;
  auto game = Game::Boot(MakeOptions(), error);
  ASSERT_TRUE(game) << error;
  for (int i = 0; i < 5; ++i) game->Frame(1.0 / 60);
  game->scene().NotifyApplicationPause(true);
  game->scene().NotifyApplicationPause(false);
  game->scene().NotifyApplicationPause(true);
  game->scene().NotifyApplicationPause(false);

  // The reward clock follows the server, whatever the device clock says.
  auto* clock = dynamic_cast<SntpClock*>(&TamperResistantClock::Main());
  ASSERT_NE(clock, nullptr);
  for (int i = 0; i < 300 && !clock->Done(); ++i) std::this_thread::sleep_for(milliseconds(10));
  ASSERT_NE(GameManager::Instance.Get(), nullptr);
  DeviceClock::SetOverride(sys_days(year(2001) / January / 1));
  EXPECT_LT(abs(GameManager::Instance->getNowTime() - serverTime), seconds(10));
  GameManager::Instance->SetLastFreeSpinDateAsNow();
  EXPECT_LT(GameManager::Instance->GetTimeToLastSpin(), seconds(1));
  EXPECT_GE(GameManager::Instance->GetTimeToLastSpin(), TimeSpan::zero());
  game.reset();

  using Call = std::pair<std::string, std::string>;
  EXPECT_EQ(Calls(), (std::vector<Call>{{"social", "isInitialized"},
                                        {"social", "initialize"},
                                        {"attribution", "setDeveloperKey"},
                                        {"attribution", "setAppId"},
                                        {"attribution", "start"},
                                        {"social", "activateApp"},  // initialised on the next frame
                                        {"social", "isInitialized"},
                                        {"social", "activateApp"},
                                        {"social", "isInitialized"},
                                        {"social", "activateApp"}}));
  const std::string events = ReadAll("events.jsonl");
  EXPECT_NE(events.find("\"Zq…Xy\""), std::string::npos);
  EXPECT_NE(events.find("com.mardel.gvk7"), std::string::npos);
  EXPECT_EQ(events.find(kKey), std::string::npos);
  EXPECT_EQ(ReadAll("swathe.log").find(kKey), std::string::npos);
}

TEST_F(GameServices, AMalformedKeyLeavesAttributionOffWithAWarning) {
  setenv("SWATHE_ATTRIBUTION_KEY", "not-a-key-but-a-secret-all-the-same", 1);
  std::string error;
  auto game = Game::Boot(MakeOptions(), error);
  ASSERT_TRUE(game) << error;
  game->Frame(1.0 / 60);
  game.reset();
  for (const auto& [service, call] : Calls()) EXPECT_EQ(service, "social") << call;
  const std::string log = ReadAll("swathe.log");
  EXPECT_NE(log.find("warning: the attribution key no…me is not 22 letters and digits; "
                     "attribution stays off"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(GameServices, TheEventLogSwitchedOffWritesNothing) {
  {
    auto store = Store::Open(data.path());
    ASSERT_TRUE(store.store);
    store.store->SetInt("EventLogOff", 1);
    ASSERT_TRUE(store.store->Save());
  }
  WriteConfig(std::string(R"({"attributionKey": ")") + kKey + R"("})");
  std::string error;
  auto game = Game::Boot(MakeOptions(), error);
  ASSERT_TRUE(game) << error;
  for (int i = 0; i < 3; ++i) game->Frame(1.0 / 60);
  game->scene().NotifyApplicationPause(false);
  game.reset();
  EXPECT_FALSE(std::filesystem::exists(data / "events.jsonl"));
}

TEST_F(GameServices, ABadConfigurationFileStopsTheLaunch) {
  WriteConfig(R"({"timeServers": ["127.0.0.1:99999"]})");
  std::string error;
  EXPECT_FALSE(Game::Boot(MakeOptions(), error));
  EXPECT_NE(error.find("bad configuration file"), std::string::npos) << error;
  EXPECT_NE(error.find("config.json: \"timeServers\"[0] is not"), std::string::npos) << error;
  EXPECT_EQ(RunHeadless(MakeOptions()), 2);
}

}  // namespace
}  // namespace swathe
