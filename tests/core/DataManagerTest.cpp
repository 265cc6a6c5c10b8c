/*
 * Checks how DataManager builds its knife tables from the cutter list and the store, and how it
 * answers queries and writes changes back. Most tests load a small scene, run one frame so the
 * manager is up, then compare both its answers and the exact strings in the store. Reopening the
 * store in between proves that a value reached the file and not just memory. The level tables, the
 * price format and the duplicate-id check need no running scene.
 */
#include "core/DataManager.hpp"
#include "core/PrefabManager.hpp"
#include "core/TrovelGameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "support/CoreTestSupport.hpp"

namespace swathe {
namespace {

// Cutter 001 starts unlocked; the other two leave the flag out and so start locked. Unlock levels
// are three-digit strings, the form the level lookup matches against.
const char* kCutters = R"({"objects": [
  {"name": "Managers", "components": [
    {"type": "PrefabManager", "cutterDatas": [
      {"id": "001", "unlockByLevel": "001", "unlocked": true},
      {"id": "002", "unlockByLevel": "005"},
      {"id": "003", "unlockByLevel": "012"}]},
    {"type": "DataManager"}]}]})";

class DataManagerTest : public test::CoreTest {};

TEST_F(DataManagerTest, FirstLaunchDefaultsAndTablesWrittenAtOnce) {
  LoadScene(kCutters);
  Frames(1);
  EXPECT_EQ(DataManager::PlayerLevel(), 1);
  EXPECT_EQ(DataManager::PlayerCheckPoint(), 0);
  EXPECT_EQ(DataManager::PlayerScore(), 0);
  EXPECT_EQ(DataManager::CurrentKnife(), "001");
  EXPECT_EQ(Store::Main().GetString("KnivesData"), "001,True;002,False;003,False");
  EXPECT_EQ(Store::Main().GetString("KnivesAdsData"), "001,0;002,0;003,0");
  EXPECT_TRUE(TrovelGameManager::Vibrate);
  EXPECT_FALSE(TrovelGameManager::SoundOff);
  EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);
  // Saved: a fresh open of the file sees them.
  OpenStore();
  EXPECT_EQ(Store::Main().GetString("KnivesData"), "001,True;002,False;003,False");
}

TEST_F(DataManagerTest, StoredTablesMergeWithTheCutterList) {
  // A stored id no longer in the list stays; a lower-case true counts as locked;
  // a piece without a comma is skipped; an ad count that is not a number reads as 0.
  Store::Main().SetString("KnivesData", "002,True;009,True;003,true;broken");
  // The tables go into the store before the scene loads, because the manager merges them with the
  // cutter list as it comes up.
  Store::Main().SetString("KnivesAdsData", "002,3;003,lots");
  Store::Main().SetInt("SoundOff", 1);
  Store::Main().SetInt("Vibrate", 0);
  Store::Main().Save();
  LoadScene(kCutters);
  Frames(1);
  DataManager* dm = DataManager::Instance.Get();
  ASSERT_NE(dm, nullptr);
  EXPECT_TRUE(dm->IsKnifeUnLockById("001"));
  EXPECT_TRUE(dm->IsKnifeUnLockById("002"));
  EXPECT_FALSE(dm->IsKnifeUnLockById("003"));
  EXPECT_TRUE(dm->IsKnifeUnLockById("009"));
  EXPECT_FALSE(dm->IsKnifeUnLockById("777"));  // no record: false, no crash
  // The three are 001, unlocked by the list, and 002 and 009, unlocked by the store.
  EXPECT_EQ(dm->GetUnlockKnifeNum(), 3);
  EXPECT_EQ(dm->GetKnifeAdsNumById("002"), 3);
  EXPECT_EQ(dm->GetKnifeAdsNumById("003"), 0);
  EXPECT_EQ(dm->GetKnifeAdsNumById("777"), 0);
  EXPECT_EQ(dm->GetKnifeUnlockLevelID("003"), "012");
  EXPECT_EQ(dm->GetKnifeUnlockLevelID("777"), "");
  // The merged table is written back in id order, though 009 was stored ahead of 003. The
  // lower-case true is kept as it was until an unlock rewrites it as True.
  EXPECT_EQ(Store::Main().GetString("KnivesData"), "001,True;002,True;003,true;009,True");
  EXPECT_TRUE(TrovelGameManager::SoundOff);
  EXPECT_FALSE(TrovelGameManager::Vibrate);
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);
  // The unreadable count was taken as 0, so one ad makes it 1.
  dm->AddKnifeAdsNumById("003");
  EXPECT_EQ(dm->GetKnifeAdsNumById("003"), 1);
  // A count at the integer limit stays there instead of wrapping.
  dm->knivesAdsData["002"] = "2147483647";
  dm->AddKnifeAdsNumById("002");
  EXPECT_EQ(dm->GetKnifeAdsNumById("002"), 2147483647);
  // Puts the stored count back, so the ad string compared after the reopen is 002,3 and not the
  // limit.
  dm->knivesAdsData["002"] = "3";
  dm->UnLockKnifeById("003");
  // There is no Save call here: the unlock and the ad count must already be in the file. Id 009
  // has no ad entry, as it came only from the stored unlock table.
  OpenStore();
  EXPECT_EQ(Store::Main().GetString("KnivesData"), "001,True;002,True;003,True;009,True");
  EXPECT_EQ(Store::Main().GetString("KnivesAdsData"), "001,0;002,3;003,1");
  // These settings are static and outlive the scene, so the muted state would leak into later
  // tests if it were left.
  TrovelGameManager::SoundOff = false;
  TrovelGameManager::Vibrate = true;
  AudioListener::SetVolume(1);
}

TEST_F(DataManagerTest, HasNeedUnlockKnifeComparesThreeDigitLevels) {
  LoadScene(kCutters);
  Frames(1);
  DataManager* dm = DataManager::Instance.Get();
  // Level 12 matches 012, the level of cutter 003. Cutter 002 is still locked with the lower level
  // 005 but is not offered, so the match is exact and not "at or below".
  DataManager::SetPlayerLevel(12);
  EXPECT_EQ(dm->HasNeedUnlockKnife(), "003");
  dm->UnLockKnifeById("003");
  EXPECT_EQ(dm->HasNeedUnlockKnife(), "000");
  // No cutter unlocks at 007; "000" is the answer for nothing to unlock.
  DataManager::SetPlayerLevel(7);
  EXPECT_EQ(dm->HasNeedUnlockKnife(), "000");
}

TEST_F(DataManagerTest, LevelTablesAndPriceFormat) {
  EXPECT_EQ(DataManager::CheckLengthPerLevel[1], 600);
  EXPECT_EQ(DataManager::CheckLengthPerLevel[4], 1050);
  EXPECT_EQ(DataManager::CheckLengthPerLevel[50], 2000);
  EXPECT_EQ(DataManager::CheckNumPerLevel[1], 1);
  EXPECT_EQ(DataManager::CheckNumPerLevel[4], 2);
  EXPECT_EQ(DataManager::CheckNumPerLevel[11], 3);
  EXPECT_EQ(DataManager::CheckNumPerLevel[50], 4);
  // The unit is picked before rounding: 999999 is still below a million, so it is divided by 1000
  // and 999.999 prints as 1000.00k. Values under 1000, negative ones included, print without a
  // unit.
  const std::pair<int64_t, const char*> prices[] = {{999, "999"},
                                                    {1000, "1.00k"},
                                                    {1500, "1.50k"},
                                                    {999999, "1000.00k"},
                                                    {1000000, "1.00m"},
                                                    {2500000000LL, "2.50b"},
                                                    {-5, "-5"},
                                                    {3000000000000LL, "3.00t"},
                                                    {1000000000000000LL, "1.00q"}};
  for (const auto& [price, text] : prices) EXPECT_EQ(DataManager::GetPriceFormat(price), text);
}

TEST_F(DataManagerTest, DuplicateCutterIdsAreALoadError) {
  // The load itself reports the repeat, before any scene is built. The error's path stops at the
  // component, so the message has to name the repeated id.
  auto err = lib.SetSceneText(R"({"objects": [{"name": "M", "components": [
      {"type": "PrefabManager", "cutterDatas": [{"id": "001"}, {"id": "004"}, {"id": "004"}]}]}]})",
                              "scene.json");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->where, "/objects/0/components/0");
  EXPECT_NE(err->message.find("\"004\""), std::string::npos) << err->message;
}

}  // namespace
}  // namespace swathe
