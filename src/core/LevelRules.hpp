// LevelRules: how a race end moves the player's progress, and what a level
// asks for. The end panel calls EndRace and then only shows what it returns;
// the HUD, the menu and the check-mark strips read the per-level figures here.
//
// - A won race adds one check point and the race score to the total.
// - A lost race sets the level's check points back to 0 and adds nothing.
// - When the check points reach the level's number of checks the level rises
//   by one (not past MaxLevel) and the check points start again from 0; a
//   level reached for the first time unlocks the cutter promised for it.
//
// Stored values are read clamped into their valid ranges (a damaged or
// hand-edited store cannot block a level or show a negative score) and sums
// saturate instead of wrapping.
#pragma once

#include <string>

namespace swathe {

class DataManager;

struct Progress {
  int level = 1;       // 1..MaxLevel
  int checkPoint = 0;  // 0..CheckNum(level) - 1
  int score = 0;       // total score, 0..INT_MAX

  bool operator==(const Progress&) const = default;
};

struct RaceEndResult {
  Progress before;
  Progress after;
  bool levelComplete = false;  // the race completed the level (also at MaxLevel)
  std::string unlockedKnife;   // a cutter the new level unlocked, or empty
};

struct LevelRules {
  static constexpr int MaxLevel = 50;

  // Checks (won races) the level takes; 0 outside the table.
  static int CheckNum(int level);
  // The level's cut target shown by the HUD; levels outside the table read as
  // the nearest end of it.
  static int CutTarget(int level);
  // Progress with every value moved into its valid range.
  static Progress Clamp(Progress p);
  // a + b without overflow: stops at the int limits.
  static int SaturatingAdd(int a, int b);

  // The rules themselves, on plain values (the before is clamped first).
  static RaceEndResult Next(const Progress& before, bool won, int raceScore);

  // Reads the stored progress, applies the race, and stores every change of
  // it (check points, score, level, a cutter unlocked) in one save, so a crash
  // keeps either the whole race or none of it. `data` may be null (no cutter
  // tables: nothing to unlock).
  static RaceEndResult EndRace(bool won, int raceScore, DataManager* data);
};

}  // namespace swathe
