// The wheeled car in the real game: the bot races it headless, and the
// recording of those races replays to the same reports and log.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/App.hpp"
#include "core/PlayerVehicle.hpp"
#include "platform/base/Log.hpp"
#include "platform/store/Store.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

std::vector<std::string> ReadLines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class WheeledCarRace : public ::testing::Test {
 protected:
  void TearDown() override {
    Store::SetMain(nullptr);
    SetPlayerVehicleOverride(std::nullopt);
  }
  Options Headless(const std::filesystem::path& data) {
    Options o;
    o.mode = RunMode::Headless;
    o.assetsDir = SWATHE_TEST_ASSETS;
    o.dataDir = data;
    o.frames = 60 * 60 * 4;
    return o;
  }
  test::TempDir dir;
};

TEST_F(WheeledCarRace, TheBotFinishesRacesInTheCarAndTheRecordingReplays) {
  Options o = Headless(dir / "bot");
  o.autoplay = true;
  o.races = 3;
  o.seed = 5;
  o.vehicle = PlayerVehicle::Wheeled;
  o.record = dir / "car.replay";
  o.report = dir / "bot.jsonl";
  Log::ClearCapture();
  ASSERT_EQ(RunHeadless(o), 0);
  const std::vector<std::string> botLog = Log::CapturedText();
  const std::vector<std::string> report = ReadLines(o.report);
  ASSERT_EQ(report.size(), 3u) << "every race ends";
  int won = 0;
  for (const std::string& line : report) {
    const nlohmann::json race = nlohmann::json::parse(line);
    EXPECT_GT(race["cuts"].get<int>(), 500) << line;
    won += race["result"] == "won";
  }
  EXPECT_GE(won, 2) << "the car reaches the finish";

  // The record names the car, so a replay on fresh progress drives it again.
  const std::vector<std::string> record = ReadLines(o.record);
  ASSERT_GE(record.size(), 3u);
  EXPECT_EQ(record[2], "vehicle wheeled");
  Store::SetMain(nullptr);
  SetPlayerVehicleOverride(std::nullopt);
  Options replay = Headless(dir / "replay");
  replay.frames = -1;
  replay.replay = o.record;
  replay.report = dir / "replay.jsonl";
  Log::ClearCapture();
  ASSERT_EQ(RunHeadless(replay), 0);
  EXPECT_EQ(ReadLines(replay.report), report);
  EXPECT_EQ(Log::CapturedText(), botLog);
}

TEST_F(WheeledCarRace, SteeredIntoTheEdgeFenceTheCarCrashesAndTheRaceIsLost) {
  const std::filesystem::path script = dir / "fence.replay";
  std::ofstream(script) << "swathe-replay 1\nseed 2\nvehicle wheeled\n"
                           "30 tap ButtonStartGame\n150 axis Horizontal -1\n1500 end\n";
  Options o = Headless(dir / "fence");
  o.frames = -1;
  o.replay = script;
  o.report = dir / "fence.jsonl";
  Log::ClearCapture();
  ASSERT_EQ(RunHeadless(o), 0);
  const std::vector<std::string> report = ReadLines(o.report);
  ASSERT_EQ(report.size(), 1u);
  const nlohmann::json race = nlohmann::json::parse(report[0]);
  EXPECT_EQ(race["result"], "lost");
  EXPECT_LT(race["gameSeconds"].get<double>(), 10);
  const std::vector<std::string> log = Log::CapturedText();
  EXPECT_NE(std::find(log.begin(), log.end(), "-----PlayerDie----"), log.end());
}

TEST_F(WheeledCarRace, TheStoredSettingChoosesTheCarAndTheFlagWinsOverIt) {
  // Progress that chose the car in the settings.
  {
    StoreOpenResult r = Store::Open(dir / "data");
    ASSERT_TRUE(r.store) << r.error;
    r.store->SetInt("PlayerVehicle", 1);
    r.store->Save();
  }
  struct Case {
    std::optional<PlayerVehicle> flag;
    const char* expected;
  };
  // The car's race length differs from the cutter's: the report tells them apart.
  const Case cases[] = {{std::nullopt, "wheeled"}, {PlayerVehicle::Cutter, "cutter"}};
  std::vector<std::string> reports;
  for (const Case& c : cases) {
    Options o = Headless(dir / "data");
    o.autoplay = true;
    o.seed = 9;
    o.vehicle = c.flag;
    o.report = dir / "r.jsonl";
    o.record = dir / "r.replay";
    ASSERT_EQ(RunHeadless(o), 0);
    // A car from the settings is named in the record too, so it replays anywhere.
    const std::vector<std::string> record = ReadLines(o.record);
    const bool named = std::find(record.begin(), record.end(), "vehicle wheeled") != record.end();
    EXPECT_EQ(named, c.expected == std::string("wheeled")) << c.expected;
    SetPlayerVehicleOverride(std::nullopt);
    const std::vector<std::string> lines = ReadLines(o.report);
    ASSERT_EQ(lines.size(), 1u) << c.expected;
    reports.push_back(lines[0]);
    // The setting stays as stored whatever the flag said.
    StoreOpenResult r = Store::Open(dir / "data");
    ASSERT_TRUE(r.store) << r.error;
    EXPECT_EQ(r.store->GetInt("PlayerVehicle", -1), 1) << c.expected;
  }
  EXPECT_NE(reports[0], reports[1]);
}

}  // namespace
}  // namespace swathe
