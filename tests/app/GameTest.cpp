// A real launch: the launch scene, bad data, the store and the data directory
// lock; and with the services configured: the configuration file in the data
// directory, a time server on 127.0.0.1, the local event log.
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
#include "support/FileSizeLimit.hpp"
#include "support/SntpResponder.hpp"
#include "support/TempDir.hpp"
#include "ui/SaveNotice.hpp"

namespace swathe {
namespace {

using namespace std::chrono;

// Exactly 22 letters and digits, the form the attribution check accepts. The two characters at
// each end are what the masked form shows, so the tests can tell the masked key from the full one.
constexpr const char* kKey = "Zq0123456789abcdefghXy";

// Boots the game's own assets on a temporary data directory, where a test may first put a
// config.json or a store. Afterwards the tests judge the launch by the files it left there.
class GameServices : public ::testing::Test {
 protected:
  // The clock override, the environment variable and the main store belong to the process, not to
  // the fixture. They are undone here and not in the test bodies, because TearDown also runs after
  // a failed ASSERT has left a test early.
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
  // Reads the event log as one JSON object a line and keeps the service and call names in file
  // order. A file that is not there gives an empty list; a line that is not JSON throws and so
  // fails the test.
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
  // The server answers with a date in 2030 that no real clock would match by chance, and its port
  // is put into the configuration below.
  test::SntpResponder server(test::SntpResponder::Mode::Answer, serverTime, 2, milliseconds(10000));
  WriteConfig(R"({"timeServers": ["127.0.0.1:)" + std::to_string(server.port()) +
              R"("], "attributionKey": ")" + kKey + R"("})");
  std::string error;
  auto game = Game::Boot(MakeOptions(), error);
  ASSERT_TRUE(game) << error;
  for (int i = 0; i < 5; ++i) game->Frame(1.0 / 60);
  // Two rounds of pause and resume. Each resume accounts for one isInitialized and one activateApp
  // in the list below; the pauses add nothing.
  game->scene().NotifyApplicationPause(true);
  game->scene().NotifyApplicationPause(false);
  game->scene().NotifyApplicationPause(true);
  game->scene().NotifyApplicationPause(false);

  // The reward clock follows the server, whatever the device clock says.
  auto* clock = dynamic_cast<SntpClock*>(&TamperResistantClock::Main());
  ASSERT_NE(clock, nullptr);
  // Waits at most 300 times 10 ms, about 3 seconds, for the answer. Running out of time does not
  // fail here, but the comparison with the server's time would.
  for (int i = 0; i < 300 && !clock->Done(); ++i) std::this_thread::sleep_for(milliseconds(10));
  ASSERT_NE(GameManager::Instance.Get(), nullptr);
  // Set only once the clock is done, and 29 years behind the server, so a reading taken from the
  // device could not come within the 10 seconds allowed.
  DeviceClock::SetOverride(sys_days(year(2001) / January / 1));
  EXPECT_LT(abs(GameManager::Instance->getNowTime() - serverTime), seconds(10));
  // The stamp and the later reading must come from the same clock. A stamp from the device's 2001
  // set against the server's 2030 would be years apart, not under a second, and the reverse would
  // be negative.
  GameManager::Instance->SetLastFreeSpinDateAsNow();
  EXPECT_LT(GameManager::Instance->GetTimeToLastSpin(), seconds(1));
  EXPECT_GE(GameManager::Instance->GetTimeToLastSpin(), TimeSpan::zero());
  // The game is ended before its event file and log are read.
  game.reset();

  using Call = std::pair<std::string, std::string>;
  // The whole list is compared, so an extra, missing or reordered call fails: six calls from the
  // launch and two for each of the two resumes make ten.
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
  // The masked form may appear, but the full key must be in neither the event file nor the log.
  EXPECT_EQ(events.find(kKey), std::string::npos);
  EXPECT_EQ(ReadAll("swathe.log").find(kKey), std::string::npos);
}

TEST_F(GameServices, AMalformedKeyLeavesAttributionOffWithAWarning) {
  // The key comes from the environment this time and no config.json is written. It has 35
  // characters with hyphens among them, so it breaks both the length and the letters-and-digits
  // rule.
  setenv("SWATHE_ATTRIBUTION_KEY", "not-a-key-but-a-secret-all-the-same", 1);
  std::string error;
  auto game = Game::Boot(MakeOptions(), error);
  ASSERT_TRUE(game) << error;
  game->Frame(1.0 / 60);
  game.reset();
  // Attribution is left out entirely: a refused key must not lead to a setAppId or start call
  // either.
  for (const auto& [service, call] : Calls()) EXPECT_EQ(service, "social") << call;
  const std::string log = ReadAll("swathe.log");
  EXPECT_NE(log.find("warning: the attribution key no…me is not 22 letters and digits; "
                     "attribution stays off"),
            std::string::npos)
      << log;
  // "secret" sits in the middle of the key, which the warning replaces with an ellipsis.
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(GameServices, TheEventLogSwitchedOffWritesNothing) {
  {
    // The switch is saved before the launch, in a block of its own so that this store is gone when
    // the game opens the same directory.
    auto store = Store::Open(data.path());
    ASSERT_TRUE(store.store);
    store.store->SetInt("EventLogOff", 1);
    ASSERT_TRUE(store.store->Save());
  }
  // A well-formed key is configured, so attribution has calls to make and the missing file is due
  // to the switch alone.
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
  // 99999 is above 65535, the highest port number. The message has to name the list and the index
  // of the bad entry.
  WriteConfig(R"({"timeServers": ["127.0.0.1:99999"]})");
  std::string error;
  EXPECT_FALSE(Game::Boot(MakeOptions(), error));
  EXPECT_NE(error.find("bad configuration file"), std::string::npos) << error;
  EXPECT_NE(error.find("config.json: \"timeServers\"[0] is not"), std::string::npos) << error;
  EXPECT_EQ(RunHeadless(MakeOptions()), 2);
}

// Boots small scenes written by the test itself, with separate temporary folders for assets and
// data, so that a scene can be broken on purpose without touching the game's own assets.
class BootTest : public ::testing::Test {
 protected:
  void WriteScene(const std::string& text) {
    std::filesystem::create_directories(assets.path() / "templates");
    // The unnamed stream closes at the semicolon, so the scene is complete on disk when Boot opens
    // it.
    std::ofstream(assets / "scene.json") << text;
  }
  Options MakeOptions() {
    Options o;
    o.mode = RunMode::Headless;
    o.frames = 30;
    o.dataDir = data.path();
    o.assetsDir = assets.path();
    return o;
  }
  test::TempDir assets;
  test::TempDir data;
};

TEST_F(BootTest, HeadlessRunsTheLaunchSceneAndKeepsALogFile) {
  WriteScene(R"({"settings": {"layers": ["Default"]}, "objects": [{"name": "World"}]})");
  std::string error;
  auto game = Game::Boot(MakeOptions(), error);
  ASSERT_TRUE(game) << error;
  EXPECT_NE(game->scene().Find("World"), nullptr);
  // Steps 60 frames by hand although the options say 30; that number matters to RunHeadless below,
  // which boots the same folders and must end with 0.
  for (int i = 0; i < 60; ++i) game->Frame(1.0 / 60);
  EXPECT_EQ(game->scene().clock().frameCount, 60u);
  Log::Info("a line for the file");
  game.reset();
  std::ifstream log(data / "swathe.log");
  std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("a line for the file"), std::string::npos);
  EXPECT_EQ(RunHeadless(MakeOptions()), 0);
  Store::SetMain(nullptr);
}

TEST_F(BootTest, BadDataStopsTheLaunchWithOneMessageAndExitCode2) {
  // The second half of the path, components/0/type, points at the value at fault, so the message
  // checked below leads straight to NoSuchThing.
  WriteScene(R"({"objects": [{"name": "World", "components": [{"type": "NoSuchThing"}]}]})");
  std::string error;
  EXPECT_FALSE(Game::Boot(MakeOptions(), error));
  EXPECT_NE(error.find("scene.json: at /objects/0/components/0/type: unknown component"),
            std::string::npos)
      << error;
  EXPECT_EQ(RunHeadless(MakeOptions()), 2);

  Options noAssets = MakeOptions();
  noAssets.assetsDir = assets.path() / "missing";
  EXPECT_FALSE(Game::Boot(noAssets, error));
  EXPECT_NE(error.find("no assets folder"), std::string::npos);
  Store::SetMain(nullptr);
}

TEST_F(BootTest, ADamagedStoreIsMovedAsideAndTheGameStartsFresh) {
  std::ofstream(data / "progress.db") << "this is not a database, just some bytes";
  Options o = MakeOptions();
  // The fixture's assets folder is empty in this test, so the boot uses the game's own.
  o.assetsDir = SWATHE_TEST_ASSETS;
  Log::ClearCapture();
  std::string error;
  auto game = Game::Boot(o, error);
  ASSERT_TRUE(game) << error;
  for (int i = 0; i < 10; ++i) game->Frame(1.0 / 60);
  bool movedAside = false;
  // The damaged file must still exist under a new name, so what was in it is kept and not deleted.
  // Only the prefix is compared, as the rest of the name may vary.
  for (const auto& e : std::filesystem::directory_iterator(data.path()))
    movedAside |= e.path().filename().string().rfind("progress.db.damaged-", 0) == 0;
  EXPECT_TRUE(movedAside);
  // The progress tables are written at once, in their id,value;... form.
  const std::string knives = Store::Main().GetString("KnivesData");
  EXPECT_EQ(knives.rfind("001,True;002,False", 0), 0u) << knives;
  EXPECT_EQ(Store::Main().GetString("KnivesAdsData").rfind("001,0;002,0", 0), 0u);
  EXPECT_EQ(Store::Main().GetInt("PlayerLevel", -1), -1);  // nothing else is written yet
  game.reset();
  Store::SetMain(nullptr);
}

// Two copies on one data directory would overwrite each other's progress: the
// second one says so and stops with exit code 2, the first plays on.
TEST_F(BootTest, ASecondCopyOnTheSameDataDirectoryIsRefused) {
  WriteScene(R"({"settings": {"layers": ["Default"]}, "objects": [{"name": "World"}]})");
  std::string error;
  auto first = Game::Boot(MakeOptions(), error);
  ASSERT_TRUE(first) << error;
  std::string second;
  EXPECT_FALSE(Game::Boot(MakeOptions(), second));
  EXPECT_NE(second.find("another copy of the game is running on"), std::string::npos) << second;
  // Writing and saving after the refused boot shows that the second attempt neither replaced nor
  // closed the store in use.
  Store::Main().SetInt("PlayerLevel", 4);  // the first copy's store is untouched
  EXPECT_TRUE(Store::Main().Save());
  first.reset();
  auto again = Game::Boot(MakeOptions(), error);
  ASSERT_TRUE(again) << error;
  // A fallback of 1 differs from the saved 4, so a lost save would show.
  EXPECT_EQ(Store::Main().GetInt("PlayerLevel", 1), 4);
  again.reset();
  Store::SetMain(nullptr);
}

// The disk fills up during play: the game plays on with a notice on screen,
// retries at every save and at the end, and a run that still could not save
// exits non-zero instead of passing for a good one.
TEST_F(BootTest, AFullDiskShowsANoticeAndTheRunEndsNonZero) {
  // A returning player's store whose cutter table is long (ids the game no longer
  // has stay in it), so that rewriting it at launch needs more room than is left.
  auto longTable = [&] {
    auto made = Store::Open(data.path());
    ASSERT_TRUE(made.store) << made.error;
    std::string table;
    // The entries add up to 42889 characters once the last semicolon is dropped, more than the
    // 40000 allowed below, so writing the table again cannot fit.
    for (int i = 0; i < 4000; ++i) table += "x" + std::to_string(i) + ",True;";
    table.pop_back();
    made.store->SetString("KnivesData", table);
    ASSERT_TRUE(made.store->Save());
  };
  longTable();
  Options o = MakeOptions();
  o.assetsDir = SWATHE_TEST_ASSETS;
  o.frames = 120;
  {
    test::FileSizeLimit full(40000);
    std::string error;
    auto game = Game::Boot(o, error);
    ASSERT_TRUE(game) << error;
    // Half a second of frames with saving failing: the game has to keep running, record the
    // failure and bring up the notice.
    for (int i = 0; i < 30; ++i) game->Frame(1.0 / 60);
    EXPECT_TRUE(Store::Main().SaveFailing());
    SaveNotice* notice = nullptr;
    for (GameObject* root : game->scene().Roots())
      if (auto* n = root->GetComponent<SaveNotice>()) notice = n;
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->notice.Get());
    EXPECT_TRUE(notice->notice->activeInHierarchy());
    EXPECT_FALSE(game->SaveProgress(error));
    EXPECT_NE(error.find("progress could not be saved"), std::string::npos) << error;

    // Room again: the next save writes what was held, and the notice goes.
    full.Lift();
    // Gives the store a new change to save; the tables it could not write earlier must go to disk
    // along with it.
    Store::Main().SetInt("Vibrate", 1);
    EXPECT_TRUE(Store::Main().Save());
    game->Frame(1.0 / 60);
    EXPECT_FALSE(notice->notice->activeInHierarchy());
  }
  Store::SetMain(nullptr);
  {
    // Reads from disk with the game gone, so held values cannot stand in for saved ones.
    auto reopened = Store::Open(data.path());
    ASSERT_TRUE(reopened.store);
    EXPECT_FALSE(reopened.store->GetString("KnivesData").empty()) << "the held tables were saved";
  }
  // The launch above replaced the long table, so it is put back before the run that must fail to
  // save.
  longTable();
  test::FileSizeLimit full(40000);
  // The code is 1 and not 2: the launch worked and the frames ran, but the progress was not saved.
  EXPECT_EQ(RunHeadless(o), 1);
  full.Lift();
  Store::SetMain(nullptr);
}

}  // namespace
}  // namespace swathe
