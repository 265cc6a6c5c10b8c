// The replay guard: bot races recorded once and kept here, with the report and
// the log they gave. Replaying them through the real game must give the same
// report and the same log, so a change that should leave the game as the player
// sees it alone (a restructure, a speed-up) proves it did.
//
// When a change alters the races on purpose, record them again on the new code
// and say why in the commit:
//   swathe --headless --autoplay --seed 11 --races 2 --data-dir EMPTY_DIR
//     --record bot_race_seed11.replay --report bot_race_seed11.jsonl > bot_race_seed11.log
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/App.hpp"
#include "platform/base/Log.hpp"
#include "platform/store/Store.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

const std::filesystem::path kData = std::filesystem::path(SWATHE_TEST_DIR) / "data";

std::vector<std::string> ReadLines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ReplayGuard : public ::testing::TestWithParam<const char*> {
 protected:
  void TearDown() override { Store::SetMain(nullptr); }
  test::TempDir dir;
};

TEST_P(ReplayGuard, ARecordedRaceGivesTheSameReportAndLog) {
  const std::string name = GetParam();
  const std::vector<std::string> wantReport = ReadLines(kData / (name + ".jsonl"));
  const std::vector<std::string> wantLog = ReadLines(kData / (name + ".log"));
  ASSERT_FALSE(wantReport.empty()) << "no recorded report for " << name;
  ASSERT_FALSE(wantLog.empty()) << "no recorded log for " << name;

  Options o;
  o.mode = RunMode::Headless;
  o.assetsDir = SWATHE_TEST_ASSETS;
  o.dataDir = dir / "data";  // fresh progress, as the recording had
  o.replay = kData / (name + ".replay");
  o.report = dir / "report.jsonl";
  Log::ClearCapture();
  ASSERT_EQ(RunHeadless(o), 0);

  EXPECT_EQ(Log::CapturedText(), wantLog);

  // Field by field, so a report that gains a field still compares what it had.
  const std::vector<std::string> gotReport = ReadLines(o.report);
  ASSERT_EQ(gotReport.size(), wantReport.size());
  for (size_t race = 0; race < wantReport.size(); ++race) {
    const nlohmann::json want = nlohmann::json::parse(wantReport[race]);
    const nlohmann::json got = nlohmann::json::parse(gotReport[race]);
    for (const auto& [key, value] : want.items()) {
      ASSERT_TRUE(got.contains(key)) << "race " << race + 1 << " has no \"" << key << "\"";
      EXPECT_EQ(got[key], value) << "race " << race + 1 << ", \"" << key << "\"";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Recorded, ReplayGuard, ::testing::Values("bot_race_seed11"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param);
                         });

}  // namespace
}  // namespace swathe
