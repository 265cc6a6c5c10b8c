/*
 * Keeps the player's progress and the state of the cutters, and mirrors both to the key-value
 * store. The level, checkpoint, score and chosen cutter are single values: the store holds the
 * truth, and each getter reads it afresh into a static copy. The cutter tables work the other way
 * round: LoadData fills them in Start, the cutter methods answer from memory, and each change
 * writes the tables back through SaveData. LoadData takes its defaults from PrefabManager, so that
 * list has to be ready before Start. It also puts the stored sound, vibration, comfort and
 * graphics settings into effect.
 */
#include "core/DataManager.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/ComfortSettings.hpp"
#include "core/GraphicsSettings.hpp"
#include "core/LevelRules.hpp"
#include "core/PrefabManager.hpp"
#include "core/TrovelGameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/store/Store.hpp"

namespace swathe {

ManagerRef<DataManager> DataManager::Instance;
int DataManager::playerScore = 0;
int DataManager::playerCheckPoint = 0;
int DataManager::playerLevel = 1;
std::string DataManager::currentKnife = "001";

// clang-format off
const int DataManager::CheckNumPerLevel[52] = {
    1, 1, 1, 1,                                    // 0-3
    2, 2, 2, 2, 2, 2, 2,                           // 4-10
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3,                  // 11-20
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,   // 21-35
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};  // 36-51
const int DataManager::CheckLengthPerLevel[54] = {
    500, 600, 750, 950, 1050, 1150, 1350, 1550,  // 0-7
    1600, 1600, 1600, 1600, 1600, 1600,          // 8-13
    1650, 1650, 1650, 1650, 1650,                // 14-18
    1700, 1700, 1700, 1700, 1700,                // 19-23
    1750, 1750, 1750, 1750, 1750,                // 24-28
    1800, 1800, 1800, 1800, 1800,                // 29-33
    1850, 1850, 1850, 1850, 1850,                // 34-38
    1900, 1900, 1900, 1900, 1900,                // 39-43
    1950, 1950, 1950, 1950, 1950,                // 44-48
    2000, 2000, 2000, 2000, 2000};               // 49-53
// clang-format on

namespace {

// A stored count that is not a number reads as 0.
int ParseCount(const std::string& text) {
  // from_chars stops at the first character that is no digit, so the end is checked too: "12"
  // gives 12, while "12x", an empty text and a number beyond int all give 0.
  int v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return (ec == std::errc() && p == text.data() + text.size()) ? v : 0;
}

// Uses find rather than [], which would add the missing key. An unknown id reads as an empty text,
// which counts as locked and as no watched ads.
template <class Map>
std::string Lookup(const Map& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

// Lays stored text over the defaults already in the table: ids the text leaves out keep their
// default, ids new to the table are added, and a repeated id takes its last value. In
// "001,True;002,False" the first piece ends at 8 and the next starts at 9; that one finds no
// semicolon, ends at the size, 18, and start becomes 19, which ends the loop.
void ApplyTableText(const std::string& text, std::map<std::string, std::string>& table) {
  if (text.empty()) return;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    const size_t comma = piece.find(',');
    // A piece without a comma carries no value: skip it.
    if (comma != std::string::npos) table[piece.substr(0, comma)] = piece.substr(comma + 1);
    start = end + 1;
  }
}

// A stored integer beyond the int range reads as the nearest limit, not as the default:
// a total score past the top stays at the top.
int StoredInt(const char* key, int defaultValue) {
  const int64_t v = Store::Main().GetInt64(key, defaultValue);
  return static_cast<int>(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The reverse of ApplyTableText, without the last semicolon. Ids must contain neither a comma nor
// a semicolon, and values no semicolon, or the text would split differently when read back.
std::string TableText(const std::map<std::string, std::string>& table) {
  std::string text;
  for (const auto& [id, value] : table) text += id + "," + value + ";";
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace

// The getters read through the level rules' ranges: a stored value out of
// range (a damaged or hand-edited store) reads as the nearest valid one.
int DataManager::PlayerLevel() {
  // Clamp takes a whole progress record; the zeros only fill its checkpoint and score, and just
  // the level is taken from the result.
  playerLevel = LevelRules::Clamp({StoredInt("PlayerLevel", 1), 0, 0}).level;
  return playerLevel;
}
// Stores the level as given; the range is applied when PlayerLevel reads it back. The checkpoint
// and score setters work the same way.
void DataManager::SetPlayerLevel(int level) {
  playerLevel = level;
  Store::Main().SetInt("PlayerLevel", level);
  Store::Main().Save();
}
int DataManager::PlayerCheckPoint() {
  // Goes through PlayerLevel, so the checkpoint is clamped together with a level that is already
  // valid. This refreshes playerLevel as well.
  playerCheckPoint =
      LevelRules::Clamp({PlayerLevel(), StoredInt("PlayerCheckPoint", 0), 0}).checkPoint;
  return playerCheckPoint;
}
void DataManager::SetPlayerCheckPoint(int checkPoint) {
  playerCheckPoint = checkPoint;
  Store::Main().SetInt("PlayerCheckPoint", checkPoint);
  Store::Main().Save();
}
int DataManager::PlayerScore() {
  playerScore = LevelRules::Clamp({1, 0, StoredInt("PlayerScore", 0)}).score;
  return playerScore;
}
void DataManager::SetPlayerScore(int score) {
  playerScore = score;
  Store::Main().SetInt("PlayerScore", score);
  Store::Main().Save();
}
std::string DataManager::CurrentKnife() {
  currentKnife = Store::Main().GetString("CurrentKnife", "001");
  return currentKnife;
}
void DataManager::SetCurrentKnife(const std::string& id) {
  currentKnife = id;
  Store::Main().SetString("CurrentKnife", id);
  Store::Main().Save();
}

std::string DataManager::GetPriceFormat(int64_t price) {
  struct Row {
    int64_t min;
    float divisor;
    const char* suffix;
  };
  // Ordered from the largest down, because the first row the price reaches wins: 1500 passes over
  // the rows down to "k" and gives 1.50k. A price below 1000, negative ones included, falls
  // through and is written as plain digits.
  static constexpr Row rows[] = {{1000000000000000LL, 1e15f, "q"},
                                 {1000000000000LL, 1e12f, "t"},
                                 {1000000000LL, 1e9f, "b"},
                                 {1000000LL, 1e6f, "m"},
                                 {1000LL, 1000.0f, "k"}};
  for (const Row& r : rows) {
    if (price >= r.min) {
      // The quotient in single precision, as shown: 999999 gives 1000.00k.
      const float q = static_cast<float>(price) / r.divisor;
      return fmt::format("{:.2f}{}", q, r.suffix);
    }
  }
  return std::to_string(price);
}

void DataManager::Awake() { Instance = this; }

void DataManager::Start() { LoadData(); }

// The order matters: defaults from the cutter list first, then the stored text over them, then a
// save. That way a cutter added to the list since the last launch gets its defaults and enters the
// store, while earlier unlocks and ad counts survive.
void DataManager::LoadData() {
  knivesData.clear();
  knivesAdsData.clear();
  if (PrefabManager::Instance) {
    for (const KnifeData& k : PrefabManager::Instance->cutterDatas) {
      knivesData[k.id] = k.unlocked ? "True" : "False";
      knivesAdsData[k.id] = "0";
      knivesUnlockLevelData[k.id] = k.unlockByLevel;
    }
  }
  Store& store = Store::Main();
  ApplyTableText(store.GetString("KnivesData", ""), knivesData);
  ApplyTableText(store.GetString("KnivesAdsData", ""), knivesAdsData);
  TrovelGameManager::SoundOff = store.GetInt("SoundOff", 0) > 0;
  TrovelGameManager::BatterySave = store.GetInt("BatterySave", 0) > 0;
  TrovelGameManager::Vibrate = store.GetInt("Vibrate", 1) > 0;
  AudioListener::SetVolume(TrovelGameManager::SoundOff ? 0.0f : 1.0f);
  ComfortSettings::Load(store);
  GraphicsSettings::Load(store);
  SaveData();
}

void DataManager::SaveData() {
  Store& store = Store::Main();
  store.SetString("KnivesData", TableText(knivesData));
  store.SetString("KnivesAdsData", TableText(knivesAdsData));
  store.Save();
}

void DataManager::UnLockKnifeById(const std::string& id) {
  knivesData[id] = "True";
  SaveData();
}

bool DataManager::IsKnifeUnLockById(const std::string& id) const {
  return Lookup(knivesData, id) == "True";
}

// Counts over the whole table, so an unlocked id that came from the store counts even if the
// cutter list no longer has it.
int DataManager::GetUnlockKnifeNum() const {
  int n = 0;
  for (const auto& [id, value] : knivesData) n += value == "True" ? 1 : 0;
  return n;
}

std::string DataManager::GetKnifeUnlockLevelID(const std::string& knifeId) const {
  return Lookup(knivesUnlockLevelData, knifeId);
}

void DataManager::AddKnifeAdsNumById(const std::string& id) {
  // A stored count can hold anything: one more than the largest stays the largest.
  const int count = ParseCount(Lookup(knivesAdsData, id));
  knivesAdsData[id] = std::to_string(count == std::numeric_limits<int>::max() ? count : count + 1);
  SaveData();
}

int DataManager::GetKnifeAdsNumById(const std::string& id) const {
  return ParseCount(Lookup(knivesAdsData, id));
}

// Returns the id of the cutter the current level unlocks if it is still locked, and "000" for
// none. Levels are compared as text, hence the padding: level 7 must become "007" to match. When
// several cutters share the level, the last in the list is the one considered.
std::string DataManager::HasNeedUnlockKnife() const {
  std::string result = "000";
  if (!PrefabManager::Instance) return result;
  const std::string level = fmt::format("{:03d}", PlayerLevel());
  for (const KnifeData& k : PrefabManager::Instance->cutterDatas)
    if (k.unlockByLevel == level) result = k.id;
  if (result != "000" && IsKnifeUnLockById(result)) result = "000";
  return result;
}

}  // namespace swathe
