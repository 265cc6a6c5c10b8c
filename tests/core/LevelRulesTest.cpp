#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "core/DataManager.hpp"
#include "core/LevelRules.hpp"
#include "core/PrefabManager.hpp"
#include "support/CoreTestSupport.hpp"

namespace swathe {
namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();

TEST(LevelRules, PerLevelFigures) {
  struct Row {
    int level, checks, cutTarget;
  };
  const std::vector<Row> rows = {
      {1, 1, 600},   {3, 1, 950},   {4, 2, 1050},  {10, 2, 1600},
      {11, 3, 1600}, {20, 3, 1700}, {21, 4, 1700}, {50, 4, 2000},  // the table's own levels
      {0, 1, 500},   {-7, 0, 500},  {51, 4, 2000}, {99, 0, 2000},  // outside it
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level);
    EXPECT_EQ(LevelRules::CheckNum(r.level), r.checks);
    EXPECT_EQ(LevelRules::CutTarget(r.level), r.cutTarget);
  }
}

TEST(LevelRules, ARaceEndAsATable) {
  struct Case {
    const char* name;
    Progress before;
    bool won;
    int raceScore;
    Progress after;
    bool levelComplete;
  };
  const std::vector<Case> cases = {
      {"new player wins", {1, 0, 0}, true, 5455, {2, 0, 5455}, true},
      {"won, level not complete", {12, 1, 100}, true, 50, {12, 2, 150}, false},
      {"won, level complete", {4, 1, 100}, true, 50, {5, 0, 150}, true},
      {"won at the top level: replayed", {50, 3, 10}, true, 5, {50, 0, 15}, true},
      {"lost: check points back to 0, score kept", {21, 2, 1000}, false, 300, {21, 0, 1000}, false},
      {"lost with nothing held", {3, 0, 7}, false, 0, {3, 0, 7}, false},
      {"the total saturates", {30, 0, kIntMax - 10}, true, 100, {30, 1, kIntMax}, false},
      {"a negative race score adds nothing", {30, 0, 10}, true, -100, {30, 1, 10}, false},
      // Stored values out of range are clamped before the rules apply.
      {"level above the top", {99, 0, 0}, true, 1, {50, 1, 1}, false},
      {"level below 1", {-3, 0, 0}, true, 1, {2, 0, 1}, true},
      {"negative check points",
       {21, std::numeric_limits<int>::min(), 0},
       true,
       1,
       {21, 1, 1},
       false},
      {"check points past the level's checks", {21, 9, 0}, true, 1, {22, 0, 1}, true},
      {"negative total", {5, 0, -40}, true, 1, {5, 1, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RaceEndResult r = LevelRules::Next(c.before, c.won, c.raceScore);
    EXPECT_EQ(r.after.level, c.after.level);
    EXPECT_EQ(r.after.checkPoint, c.after.checkPoint);
    EXPECT_EQ(r.after.score, c.after.score);
    EXPECT_EQ(r.levelComplete, c.levelComplete);
    EXPECT_EQ(r.before, LevelRules::Clamp(c.before));
  }
}

TEST(LevelRules, SaturatingAdd) {
  EXPECT_EQ(LevelRules::SaturatingAdd(2, 3), 5);
  EXPECT_EQ(LevelRules::SaturatingAdd(kIntMax, 1), kIntMax);
  EXPECT_EQ(LevelRules::SaturatingAdd(kIntMax, kIntMax), kIntMax);
  EXPECT_EQ(LevelRules::SaturatingAdd(std::numeric_limits<int>::min(), -1),
            std::numeric_limits<int>::min());
}

const char* kCutters = R"({"objects": [
  {"name": "Managers", "components": [
    {"type": "PrefabManager", "cutterDatas": [
      {"id": "001", "unlockByLevel": "001", "unlocked": true},
      {"id": "002", "unlockByLevel": "005"}]},
    {"type": "DataManager"}]}]})";

class LevelRulesStoreTest : public test::CoreTest {};

// Check points, score, level and the unlocked cutter of one race end reach the
// file in one transaction, and read back after a relaunch.
TEST_F(LevelRulesStoreTest, ARaceEndIsOneSave) {
  LoadScene(kCutters);
  Frames(1);
  DataManager::SetPlayerLevel(4);
  DataManager::SetPlayerCheckPoint(1);
  DataManager::SetPlayerScore(1000);
  const uint64_t before = Store::Main().transactions();
  const RaceEndResult r = LevelRules::EndRace(true, 250, DataManager::Instance.Get());
  EXPECT_EQ(Store::Main().transactions(), before + 1);
  EXPECT_FALSE(Store::Main().HasUnsavedChanges());
  EXPECT_EQ(r.unlockedKnife, "002");
  EXPECT_EQ(r.after, (Progress{5, 0, 1250}));

  // The file alone (no write-ahead log beside it) holds the race, once the copy
  // the race end asked for has run beside the game.
  std::error_code ec;
  for (int i = 0; i < 500 && std::filesystem::file_size(dir.path() / "progress.db-wal", ec) > 0;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "progress.db-wal", ec), 0u);
  OpenStore();
  EXPECT_EQ(DataManager::PlayerLevel(), 5);
  EXPECT_EQ(DataManager::PlayerCheckPoint(), 0);
  EXPECT_EQ(DataManager::PlayerScore(), 1250);
  EXPECT_EQ(Store::Main().GetString("KnivesData"), "001,True;002,True");

  // A loss is one save as well, and unlocks nothing.
  const uint64_t beforeLoss = Store::Main().transactions();
  EXPECT_TRUE(LevelRules::EndRace(false, 10, DataManager::Instance.Get()).unlockedKnife.empty());
  EXPECT_EQ(Store::Main().transactions(), beforeLoss + 1);
}

// Values at or past the limits read clamped, and a win on top of them neither
// wraps nor blocks the level.
TEST_F(LevelRulesStoreTest, StoredValuesReadClampedAndSumsSaturate) {
  Store& store = Store::Main();
  store.SetInt64("PlayerLevel", 1LL << 40);
  store.SetInt64("PlayerCheckPoint", -5);
  store.SetInt64("PlayerScore", 1LL << 40);
  ASSERT_TRUE(store.Save());
  EXPECT_EQ(DataManager::PlayerLevel(), 50);
  EXPECT_EQ(DataManager::PlayerCheckPoint(), 0);
  EXPECT_EQ(DataManager::PlayerScore(), kIntMax);
  LevelRules::EndRace(true, 5000, nullptr);
  EXPECT_EQ(DataManager::PlayerScore(), kIntMax);
  EXPECT_EQ(DataManager::PlayerCheckPoint(), 1);
  EXPECT_EQ(DataManager::PlayerLevel(), 50);

  store.SetInt("PlayerLevel", 0);
  store.SetInt("PlayerCheckPoint", kIntMax);
  store.SetInt("PlayerScore", -1);
  EXPECT_EQ(DataManager::PlayerLevel(), 1);
  EXPECT_EQ(DataManager::PlayerCheckPoint(), 0);  // level 1 holds one check: 0 is the most
  EXPECT_EQ(DataManager::PlayerScore(), 0);
}

}  // namespace
}  // namespace swathe
