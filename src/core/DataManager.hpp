// DataManager: everything the player carries from one launch to the next,
// kept in the engine's key-value store. Every write is saved at once.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/scene/Component.hpp"
#include "platform/scene/ManagerRef.hpp"

namespace swathe {

class DataManager : public Component {
 public:
  static ManagerRef<DataManager> Instance;

  static constexpr int MaxLevel = 50;
  // Indexed by the level itself (1..50).
  static const int CheckNumPerLevel[52];
  static const int CheckLengthPerLevel[54];

  // Cutter id -> "True"/"False"; cutter id -> watched ads as decimal text;
  // cutter id -> its unlock level. Ordered by id so saves are reproducible.
  std::map<std::string, std::string> knivesData;
  std::map<std::string, std::string> knivesAdsData;

  static int PlayerLevel();
  static void SetPlayerLevel(int level);
  static int PlayerCheckPoint();
  static void SetPlayerCheckPoint(int checkPoint);
  static int PlayerScore();
  static void SetPlayerScore(int score);
  static std::string CurrentKnife();
  static void SetCurrentKnife(const std::string& id);

  static std::string GetPriceFormat(int64_t price);

  void Awake() override;
  void Start() override;

  void LoadData();
  void SaveData();
  void UnLockKnifeById(const std::string& id);
  bool IsKnifeUnLockById(const std::string& id) const;
  int GetUnlockKnifeNum() const;
  std::string GetKnifeUnlockLevelID(const std::string& knifeId) const;
  void AddKnifeAdsNumById(const std::string& id);
  int GetKnifeAdsNumById(const std::string& id) const;
  std::string HasNeedUnlockKnife() const;

 private:
  std::map<std::string, std::string> knivesUnlockLevelData;
  static int playerScore;
  static int playerCheckPoint;
  static int playerLevel;
  static std::string currentKnife;
};

}  // namespace swathe
