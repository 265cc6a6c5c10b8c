/*
 * Runs whole headless races through RunHeadless and judges them by what they leave behind: the
 * exit code, the report and replay files, and the captured log. The fixture gives each test its
 * own temporary directory, and Headless builds the options that point a run at a data directory
 * inside it. The log capture is shared by the whole process, so a test clears it just before a run
 * whose lines it wants to read.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/App.hpp"
#include "platform/base/Log.hpp"
#include "platform/store/Store.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

// A file that cannot be opened reads as an empty string, so a missing report shows up in the
// checks on its text.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The game's own log lines of the last run (the capture holds them all).
std::vector<std::string> GameLog() {
  std::vector<std::string> out;
  for (const LogEntry& e : Log::Captured()) out.push_back(e.text);
  return out;
}

class RaceToolsTest : public ::testing::Test {
 protected:
  Options Headless(const std::filesystem::path& data) {
    Options o;
    o.mode = RunMode::Headless;
    o.assetsDir = SWATHE_TEST_ASSETS;
    o.dataDir = data;
    return o;
  }
  // Runs before the fixture's members are destroyed, so the main store is unset while the
  // temporary directory still exists.
  void TearDown() override { Store::SetMain(nullptr); }
  test::TempDir dir;
};

TEST_F(RaceToolsTest, ARecordedBotRaceReplaysToTheSameLogAndReport) {
  Options run = Headless(dir / "run");
  run.autoplay = true;
  run.seed = 7;
  run.record = dir / "race.replay";
  run.report = dir / "run.jsonl";
  Log::ClearCapture();
  ASSERT_EQ(RunHeadless(run), 0);
  const std::vector<std::string> runLog = GameLog();
  const std::string runReport = ReadAll(run.report);
  ASSERT_FALSE(runReport.empty());
  EXPECT_NE(runReport.find("\"race\": 1"), std::string::npos);
  // Fails only when both counts are 0; one knockout or one opponent crash is enough.
  EXPECT_EQ(runReport.find("\"knockouts\": 0, \"opponentCrashes\": 0"), std::string::npos)
      << "opponents were on the road: " << runReport;
  const std::string replayText = ReadAll(run.record);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(replayText.rfind("swathe-replay 1\nseed 7\n", 0), 0u);
  EXPECT_NE(replayText.find("tap ButtonStartGame"), std::string::npos);

  Options again = Headless(dir / "again");  // a fresh store, as the recorded run had
  again.replay = run.record;
  again.report = dir / "again.jsonl";
  Log::ClearCapture();
  ASSERT_EQ(RunHeadless(again), 0);
  EXPECT_EQ(ReadAll(again.report), runReport);
  EXPECT_EQ(GameLog(), runLog);
}

TEST_F(RaceToolsTest, AHandWrittenReplayScriptsARace) {
  // Once loaded (two seconds is plenty), start, then hold the axis right into
  // the edge fence: the race is lost.
  std::ofstream(dir / "script.replay") << "swathe-replay 1\nseed 3\n"
                                          "120 tap ButtonStartGame\n"
                                          "121 axis Horizontal 1\n"
                                          "1200 end\n";
  Options o = Headless(dir / "data");
  o.replay = dir / "script.replay";
  o.report = dir / "report.jsonl";
  Log::ClearCapture();
  ASSERT_EQ(RunHeadless(o), 0);
  const std::string report = ReadAll(o.report);
  EXPECT_NE(report.find("\"result\": \"lost\""), std::string::npos) << report;
  EXPECT_TRUE(Log::Contains("-----PlayerDie----") || Log::Contains("-----CarCut----"));
}

TEST_F(RaceToolsTest, UnusableFilesStopTheRunWithExitCode2) {
  Options o = Headless(dir / "data");
  o.replay = dir / "missing.replay";
  EXPECT_EQ(RunHeadless(o), 2);
  // The unnamed stream closes at the end of this statement, so the text is on disk before the run
  // opens it.
  std::ofstream(dir / "bad.replay") << "swathe-replay 1\n5 fly\n";
  o.replay = dir / "bad.replay";
  EXPECT_EQ(RunHeadless(o), 2);
  // Fresh options without a replay, so the exit code 2 can come only from the report path.
  Options r = Headless(dir / "data");
  r.report = dir / "no-such-dir" / "r.jsonl";
  EXPECT_EQ(RunHeadless(r), 2);
}

}  // namespace
}  // namespace swathe
