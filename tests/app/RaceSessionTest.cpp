#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "RaceToolsFixture.hpp"
#include "app/App.hpp"
#include "app/RaceSession.hpp"
#include "core/GameManager.hpp"
#include "platform/base/Log.hpp"
#include "platform/store/Store.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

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
  EXPECT_EQ(runReport.find("\"knockouts\": 0, \"opponentCrashes\": 0"), std::string::npos)
      << "opponents were on the road: " << runReport;
  const std::string replayText = ReadAll(run.record);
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

// A scripted tap does what a finger would do: it lands once its button is on
// screen and on top (not while the loading cover is up), and a tap on a button
// that never shows does nothing but say so in the log.
TEST_F(RaceToolsTest, ATapWaitsForItsButtonAndIsDroppedWithAWarningWhenItNeverShows) {
  std::ofstream(dir / "script.replay") << "swathe-replay 1\nseed 3\n"
                                          "0 tap ButtonStartGame\n"    // long before the menu is up
                                          "1 axis Horizontal 1\n"      // into the fence: lost
                                          "700 tap ButtonStartGame\n"  // on the end panel
                                          "1100 end\n";
  Options o = Headless(dir / "data");
  o.replay = dir / "script.replay";
  o.report = dir / "report.jsonl";
  o.record = dir / "again.replay";
  Log::ClearCapture();
  ASSERT_EQ(RunHeadless(o), 0);
  const std::vector<std::string> report = Lines(ReadAll(o.report));
  ASSERT_EQ(report.size(), 1u) << ReadAll(o.report);
  EXPECT_NE(report[0].find("\"result\": \"lost\""), std::string::npos) << report[0];
  // The early tap landed when the menu could take it, and is recorded there.
  const std::vector<std::string> record = Lines(ReadAll(o.record));
  auto tap = std::find_if(record.begin(), record.end(), [](const std::string& l) {
    return l.find(" tap ") != std::string::npos;
  });
  ASSERT_NE(tap, record.end());
  int64_t tapFrame = -1;
  ASSERT_EQ(std::sscanf(tap->c_str(), "%" SCNd64 " tap ButtonStartGame", &tapFrame), 1) << *tap;
  EXPECT_GT(tapFrame, 24) << "the menu is not ready before the pools are";
  EXPECT_LT(tapFrame, RaceSession::kTapPatience);
  // The tap on the end panel, where no start button is shown, started nothing.
  const std::vector<std::string> warnings = Warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "replay: the tap on ButtonStartGame from frame 700 is dropped after 300 frames: no "
            "button bound to it is shown");
  EXPECT_EQ(
      std::count_if(record.begin(), record.end(),
                    [](const std::string& l) { return l.find(" tap ") != std::string::npos; }),
      1)
      << "the dropped tap is not in the record";
  EXPECT_EQ(record.back(), "1100 end");
}

// A race started again without a reset (over the end panel) reports nothing
// per frame: one line per race end, never a negative duration.
TEST_F(RaceToolsTest, TheReportHasOneLinePerRaceEnd) {
  std::ofstream(dir / "script.replay") << "swathe-replay 1\nseed 3\n"
                                          "60 tap ButtonStartGame\n"
                                          "61 axis Horizontal 1\n";
  Options o = Headless(dir / "data");
  o.replay = dir / "script.replay";
  o.report = dir / "report.jsonl";
  std::string error;
  std::unique_ptr<RaceSession> session = RaceSession::Create(o, error);
  ASSERT_TRUE(session) << error;
  std::unique_ptr<Game> game = Game::Boot(o, error);
  ASSERT_TRUE(game) << error;
  int64_t frame = 0;
  auto run = [&](int64_t frames) {
    for (const int64_t end = frame + frames; frame < end; ++frame) {
      session->BeforeFrame(*game, frame);
      game->Frame(1.0 / 60);
      session->AfterFrame(*game, frame);
    }
  };
  run(1200);
  ASSERT_EQ(session->racesEnded(), 1);
  ASSERT_GE(GameManager::Instance->lastResult(), 0);
  // Started again straight from the end panel, as no button of the game does.
  GameManager::Instance->StartNewGame();
  run(300);
  session->Close(*game, frame);
  game.reset();
  const std::vector<std::string> report = Lines(ReadAll(o.report));
  ASSERT_EQ(report.size(), 1u) << ReadAll(o.report);
  EXPECT_EQ(report[0].find("-"), std::string::npos) << report[0];
}

// A run on a --track code reports it, records it, and its replay races the
// same track to the same report; the next race is on a track of its own.
TEST_F(RaceToolsTest, ATrackCodeIsReportedRecordedAndReplayed) {
  const TrackId track{4242, GameType::TypeBluegrass};
  const std::string code = EncodeTrack(track);
  Options run = Headless(dir / "run");
  run.autoplay = true;
  run.races = 2;
  run.seed = 6;
  run.track = track;
  run.record = dir / "run.replay";
  run.report = dir / "run.jsonl";
  ASSERT_EQ(RunHeadless(run), 0);
  const std::string runReport = ReadAll(run.report);
  const std::vector<std::string> lines = Lines(runReport);
  ASSERT_EQ(lines.size(), 2u) << runReport;
  EXPECT_NE(lines[0].find("\"track\": \"" + code + "\""), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].find("\"track\": \"" + code + "\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("\"track\": \""), std::string::npos) << lines[1];
  EXPECT_NE(ReadAll(run.record).find("\ntrack " + code + "\n"), std::string::npos);

  Options again = Headless(dir / "again");
  again.replay = run.record;
  again.report = dir / "again.jsonl";
  ASSERT_EQ(RunHeadless(again), 0);
  EXPECT_EQ(ReadAll(again.report), runReport);
}

TEST_F(RaceToolsTest, UnusableFilesStopTheRunWithExitCode2) {
  Options o = Headless(dir / "data");
  o.replay = dir / "missing.replay";
  EXPECT_EQ(RunHeadless(o), 2);
  std::ofstream(dir / "bad.replay") << "swathe-replay 1\n5 fly\n";
  o.replay = dir / "bad.replay";
  EXPECT_EQ(RunHeadless(o), 2);
  Options r = Headless(dir / "data");
  r.report = dir / "no-such-dir" / "r.jsonl";
  EXPECT_EQ(RunHeadless(r), 2);
}

}  // namespace
}  // namespace swathe
