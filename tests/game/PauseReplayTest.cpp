// A replay pauses and resumes a race by the pause menu's handler names; the
// race it gives is the one without the pause, only longer in frames.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/App.hpp"
#include "platform/base/Log.hpp"
#include "platform/store/Store.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

class PauseReplayTest : public ::testing::Test {
 protected:
  void TearDown() override { Store::SetMain(nullptr); }
  nlohmann::json Race(const std::string& name, const std::string& events) {
    std::ofstream(dir / (name + ".replay")) << "swathe-replay 1\nseed 5\n120 tap ButtonStartGame\n"
                                            << events << "1500 end\n";
    Options o;
    o.mode = RunMode::Headless;
    o.assetsDir = SWATHE_TEST_ASSETS;
    o.dataDir = dir / name;
    o.replay = dir / (name + ".replay");
    o.report = dir / (name + ".jsonl");
    Log::ClearCapture();
    EXPECT_EQ(RunHeadless(o), 0);
    std::ifstream in(o.report);
    std::string line;
    std::getline(in, line);
    EXPECT_FALSE(line.empty()) << name << ": no race ended";
    return line.empty() ? nlohmann::json() : nlohmann::json::parse(line);
  }
  test::TempDir dir;
};

TEST_F(PauseReplayTest, APausedRaceIsTheSameRace) {
  const nlohmann::json plain = Race("plain", "");
  const nlohmann::json paused = Race("paused",
                                     "300 tap ButtonPause\n330 tap ButtonPauseSettings\n"
                                     "360 tap ButtonClose\n400 tap ButtonResume\n");
  ASSERT_TRUE(plain.is_object() && paused.is_object());
  for (const char* field : {"result", "cuts", "score", "checks", "gameSeconds", "knockouts"})
    EXPECT_EQ(paused[field], plain[field]) << field;
  // Held from frame 300 to the end of the count after 400.
  EXPECT_GT(paused["frames"].get<int>(), plain["frames"].get<int>() + 100);
  EXPECT_FALSE(Log::Contains("dropped")) << "every tap landed";
}

}  // namespace
}  // namespace swathe
