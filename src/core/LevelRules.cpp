#include "core/LevelRules.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

#include "core/DataManager.hpp"
#include "platform/store/Store.hpp"

namespace swathe {

static_assert(LevelRules::MaxLevel == DataManager::MaxLevel);

int LevelRules::CheckNum(int level) {
  if (level < 0 || level >= static_cast<int>(std::size(DataManager::CheckNumPerLevel))) return 0;
  return DataManager::CheckNumPerLevel[level];
}

int LevelRules::CutTarget(int level) {
  const int last = static_cast<int>(std::size(DataManager::CheckLengthPerLevel)) - 1;
  return DataManager::CheckLengthPerLevel[std::clamp(level, 0, last)];
}

Progress LevelRules::Clamp(Progress p) {
  p.level = std::clamp(p.level, 1, MaxLevel);
  p.checkPoint = std::clamp(p.checkPoint, 0, std::max(0, CheckNum(p.level) - 1));
  p.score = std::max(p.score, 0);
  return p;
}

int LevelRules::SaturatingAdd(int a, int b) {
  int sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

RaceEndResult LevelRules::Next(const Progress& before, bool won, int raceScore) {
  RaceEndResult r;
  r.before = Clamp(before);
  r.after = r.before;
  if (!won) {
    r.after.checkPoint = 0;
    return r;
  }
  r.after.score = std::max(0, SaturatingAdd(r.before.score, std::max(raceScore, 0)));
  r.after.checkPoint = r.before.checkPoint + 1;
  if (r.after.checkPoint >= CheckNum(r.before.level)) {
    r.levelComplete = true;
    if (r.before.level < MaxLevel) ++r.after.level;
    // Stored at once, not when the panel's animation ends: leaving early must
    // not start the next level with this level's check points.
    r.after.checkPoint = 0;
  }
  return r;
}

RaceEndResult LevelRules::EndRace(bool won, int raceScore, DataManager* data) {
  const Progress before{DataManager::PlayerLevel(), DataManager::PlayerCheckPoint(),
                        DataManager::PlayerScore()};
  RaceEndResult r = Next(before, won, raceScore);
  Store::Batch batch(Store::Main());
  DataManager::SetPlayerCheckPoint(r.after.checkPoint);
  if (r.after.score != r.before.score) DataManager::SetPlayerScore(r.after.score);
  if (r.after.level != r.before.level) {
    DataManager::SetPlayerLevel(r.after.level);
    if (data) {
      // The locked entry promised this level: keep the promise with the race.
      const std::string knife = data->HasNeedUnlockKnife();
      if (knife != "000") {
        data->UnLockKnifeById(knife);
        r.unlockedKnife = knife;
      }
    }
  }
  batch.Commit();
  // progress.db alone (a backup, a sync tool) is current to the last race. The
  // copy flushes the disk, so it runs beside the game instead of in this frame.
  Store::Main().CheckpointInBackground();
  return r;
}

}  // namespace swathe
