// The cutter collection, the rewarded-ad unlock and the new-cutter popup,
// through the real game: entries are tapped through their buttons, progress
// is read back from the store, and the vehicle is checked for the look of
// the chosen cutter's template.
#include <gtest/gtest.h>

#include <string>

#include "core/PrefabManager.hpp"
#include "platform/render/MeshRenderer.hpp"
#include "platform/scene/Template.hpp"
#include "support/GameScreensFixture.hpp"
#include "ui/EndPanel.hpp"
#include "ui/KnivesPanel.hpp"
#include "ui/NewKnifeUnlock.hpp"
#include "ui/RewardedAdPanel.hpp"
#include "ui/UIKnivesItem.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe::test {
namespace {

// Drives the cutter collection through button taps and checks the outcome on the entry's objects,
// in the progress data and on the vehicle. Shown() reduces an entry's active objects to one
// string, so a test compares whole states instead of single flags. The vehicle's cutter is
// recognised by hull colour: TemplateHull() reads what the chosen template prescribes,
// VehicleHull() what the built vehicle wears. The collection has to be open before entries are
// tapped, and frames are run after such a tap so that its effects are in place when they are
// checked.
class KnivesTest : public ScreensTest {
 protected:
  KnivesPanel& panel() { return *gm().knivesPanel->GetComponent<KnivesPanel>(); }
  // Searches the panel's list by id and skips empty references. A miss records a failure and hands
  // back the first entry, only because a reference has to refer to something; the list must
  // therefore hold at least one entry.
  UIKnivesItem& Item(const std::string& id) {
    for (const auto& ref : panel().knivesItems)
      if (ref.Get() && ref->knifeId == id) return *ref.Get();
    ADD_FAILURE() << "no entry for " << id;
    return *panel().knivesItems.front().Get();
  }
  void TapItem(const std::string& id) {
    // A failed ASSERT returns from this helper alone. The test is marked as failed, but its body
    // goes on with the next line.
    ASSERT_TRUE(Item(id).gameObject()->GetComponent<Button>()->Click());
  }
  void TapAds(const std::string& id) {
    // The ad button hangs below the lock anchor, so it can be tapped only while the entry still
    // shows its lock.
    GameObject* ads = Item(id).lockAnchor->FindChild("Ads");
    ASSERT_TRUE(ads && Active(ads));
    ASSERT_TRUE(ads->GetComponent<Button>()->Click());
  }
  void OpenCollection() {
    ASSERT_TRUE(Tap("ButtonKnifes"));
    Frames(2);
    ASSERT_TRUE(Active(panel().gameObject()));
  }
  // The state as the entry's objects show it, per the collection's table.
  std::string Shown(const std::string& id) {
    UIKnivesItem& i = Item(id);
    // Exactly one of the two anchors may be active. The strings for contradictory objects match no
    // expected state, so a comparison with them fails and prints what disagreed.
    const bool unlocked = Active(i.unlockAnchor.Get());
    if (unlocked == Active(i.lockAnchor.Get())) return "both anchors alike";
    if (!unlocked)
      return Active(i.knifeUnlockTip->gameObject()) ? "Locked: " + i.knifeUnlockTip->text
                                                    : "Locked without a hint";
    if (Active(i.knifeUnlockTip->gameObject())) return "unlocked with a hint";
    // "In use" needs selectAnchor and selectBg on and unSelectAnchor off; "Available" needs the
    // exact reverse. Any other mix is reported as a disagreement.
    const bool inUse = Active(i.selectAnchor.Get());
    if (inUse == Active(i.unSelectAnchor.Get()) || inUse != Active(i.selectBg.Get()))
      return "select objects disagree";
    return inUse ? "In use" : "Available";
  }
  // Reads the colour from the template's definition without building an object from it: the first
  // MeshRenderer among the prototypes of an object named "Hull" decides.
  static Color HullIn(const TemplateDef& def) {
    for (const ObjectDef& o : def.objects)
      if (o.name == "Hull")
        for (const auto& p : o.prototypes)
          if (auto* m = dynamic_cast<const MeshRenderer*>(p.get())) return m->color;
    ADD_FAILURE() << def.name << " has no hull";
    return {};
  }
  Color TemplateHull(const std::string& id) {
    const TemplateOf<GameObject>* t = PrefabManager::Instance->GetCutterPrefabByID(id);
    if (!t) {
      ADD_FAILURE() << "no template for cutter " << id;
      return {};
    }
    return HullIn(*t->def());
  }
  Color VehicleHull() {
    PlayerController* p = gm().mPlayer.Get();
    GameObject* hull = p ? p->gameObject()->FindChild("Body/Chassis/Hull") : nullptr;
    if (!hull) {
      ADD_FAILURE() << "no vehicle hull";
      return {};
    }
    return hull->GetComponent<MeshRenderer>()->color;
  }
  // Counts the vehicles in the scene. One after a rebuild means that the old vehicle went when the
  // new one came.
  int Vehicles() { return static_cast<int>(All<PlayerController>().size()); }
};

TEST_F(KnivesTest, EntriesShowTheirStatesAndTapsChooseOrRefuse) {
  // Unlocked before the collection opens, so that the three states can be seen side by side: 001
  // in use, 002 available, 003 and 008 locked.
  progress().UnLockKnifeById("002");
  OpenCollection();
  EXPECT_EQ(panel().knivesItems.size(), PrefabManager::Instance->cutterDatas.size());
  EXPECT_EQ(Shown("001"), "In use");
  EXPECT_EQ(Shown("002"), "Available");
  EXPECT_EQ(Shown("003"), "Locked: Lv.5 unlock");
  EXPECT_EQ(Shown("008"), "Locked: Lv.25 unlock");

  // A locked cutter is refused with the wrong-button sound.
  const Vec3 where = gm().mPlayer->transform().position();
  // Kept for identity: the same pointer after the refused tap shows that the vehicle was not
  // rebuilt.
  PlayerController* before = gm().mPlayer.Get();
  UIKnivesItem& locked = Item("003");
  const Vec3 rest = locked.lockAnchor->transform().localPosition();
  TapItem("003");
  Frames(1);
  EXPECT_EQ(Audio::PlayCount("buttonWrong"), 1u);
  EXPECT_EQ(DataManager::CurrentKnife(), "001");
  EXPECT_TRUE(Active(panel().gameObject()));
  EXPECT_EQ(gm().mPlayer.Get(), before);
  // ...and seen: its lock shakes, then comes back to rest.
  EXPECT_TRUE(locked.shaking());
  // The largest sideways offset over ten frames is taken, in either direction, since a single
  // frame could catch the swinging lock close to its rest position.
  float moved = 0;
  for (int i = 0; i < 10; ++i, Frames(1))
    moved = std::max(moved, std::abs(locked.lockAnchor->transform().localPosition().x - rest.x));
  EXPECT_GT(moved, 4.0f);
  Frames(30);
  EXPECT_FALSE(locked.shaking());
  // Compared exactly, without a tolerance: the shake has to put the stored position back, or
  // repeated taps could make the lock drift.
  EXPECT_EQ(locked.lockAnchor->transform().localPosition(), rest);

  // An available one becomes current, closes the collection and rebuilds the vehicle.
  ASSERT_FALSE(TemplateHull("002") == TemplateHull("001")) << "the two cutters must look different";
  TapItem("002");
  Frames(2);
  EXPECT_EQ(DataManager::CurrentKnife(), "002");
  EXPECT_FALSE(Active(panel().gameObject()));
  EXPECT_EQ(VehicleHull(), TemplateHull("002"));
  EXPECT_EQ(Vehicles(), 1);
  // The rebuilt vehicle takes the place of the old one, whose position was noted before the first
  // tap.
  EXPECT_LT(glm::length(gm().mPlayer->transform().position() - where), 0.5f);

  OpenCollection();
  EXPECT_EQ(Shown("002"), "In use");
  EXPECT_EQ(Shown("001"), "Available");
  // The cutter in use only closes the collection.
  PlayerController* current = gm().mPlayer.Get();
  TapItem("002");
  Frames(1);
  EXPECT_FALSE(Active(panel().gameObject()));
  EXPECT_EQ(gm().mPlayer.Get(), current);
  // Still the one sound from the locked cutter: tapping the cutter in use is not a refusal.
  EXPECT_EQ(Audio::PlayCount("buttonWrong"), 1u);
}

// Covers three ways to a new vehicle: a reset, a relaunch that has to read the choice back, and a
// reset with a record that has no template.
TEST_F(KnivesTest, TheChosenCutterBuildsEveryLaterVehicle) {
  progress().UnLockKnifeById("004");
  DataManager::SetCurrentKnife("004");
  gm().GameReset();
  Frames(1);
  EXPECT_EQ(VehicleHull(), TemplateHull("004"));
  Boot();  // and after a relaunch
  EXPECT_EQ(VehicleHull(), TemplateHull("004"));
  EXPECT_EQ(Vehicles(), 1);

  // A record without a template of its own falls back to the first player template.
  PrefabManager::Instance->cutterDatas[3].cutterPrefab = {};
  // Index 3 is the fourth record, that of the current cutter 004. Emptying its template in place
  // lets the next reset meet a chosen cutter with nothing of its own to build.
  gm().GameReset();
  Frames(1);
  EXPECT_EQ(VehicleHull(), HullIn(*PrefabManager::Instance->player.front().def()));
}

// Plays the same ad twice, first skipped and then watched to its end, so that the two outcomes
// differ only in how the ad was left.
TEST_F(KnivesTest, OnlyAnAdWatchedToItsEndUnlocks) {
  OpenCollection();
  ASSERT_EQ(All<RewardedAdPanel>().size(), 1u);
  RewardedAdPanel* overlay = All<RewardedAdPanel>().front();

  TapAds("003");
  Frames(1);
  ASSERT_TRUE(Active(overlay->placeholder.Get()));
  EXPECT_FALSE(Tap("ButtonAdClose")) << "no close before the countdown is over";
  ASSERT_TRUE(Tap("ButtonAdSkip"));
  Frames(1);
  EXPECT_FALSE(Active(overlay->placeholder.Get()));
  EXPECT_FALSE(progress().IsKnifeUnLockById("003"));
  EXPECT_EQ(Shown("003"), "Locked: Lv.5 unlock");
  EXPECT_EQ(Audio::PlayCount("purchseCharOK"), 0u);

  TapAds("003");
  // Taken before the next frame, so the countdown is measured from the tap itself.
  const double t0 = now();
  Frames(1);
  // The length comes from the placeholder provider, so the test follows its countdown. The cast to
  // a reference throws if another provider is installed.
  auto& ads = dynamic_cast<PlaceholderAds&>(RewardedAds::Main());
  // Runs 0.2 seconds past the ad's length, so that the close button is certain to be there.
  RunUntil(t0, ads.length() + 0.2);
  ASSERT_TRUE(Tap("ButtonAdClose"));
  Frames(1);
  EXPECT_FALSE(Active(overlay->placeholder.Get()));
  EXPECT_TRUE(progress().IsKnifeUnLockById("003"));
  EXPECT_EQ(Shown("003"), "Available") << "unlocked, not chosen";
  EXPECT_EQ(DataManager::CurrentKnife(), "001");
  EXPECT_EQ(Audio::PlayCount("purchseCharOK"), 1u);
  Boot();
  EXPECT_TRUE(DataManager::Instance->IsKnifeUnLockById("003")) << "kept in the store";
}

TEST_F(KnivesTest, AnAdAnsweredAfterItsEntryIsGoneDoesNothing) {
  // SetMain() takes over the unique_ptr, and the raw pointer is kept to answer the request later.
  // The provider has to be in place before the tap that makes the request.
  auto* recording =
      static_cast<RecordingAds*>(&RewardedAds::SetMain(std::make_unique<RecordingAds>()));
  OpenCollection();
  TapAds("005");
  ASSERT_EQ(recording->requests, std::vector<std::string>{"005"});
  // Destroyed at once rather than at the end of a frame, while its ad request is still unanswered.
  game->scene().DestroyImmediate(Item("005").gameObject());
  EXPECT_TRUE(recording->Answer(AdResult::Finished));
  EXPECT_FALSE(progress().IsKnifeUnLockById("005"));
}

// Progress changes at the win itself, while the popup waits for kNewKnifeDelay. The checks before
// and after RunUntil() keep these two moments apart.
TEST_F(KnivesTest, ReachingAnUnlockLevelUnlocksAndPresentsTheCutter) {
  // Cutter 002 unlocks at level 3; level 2 is completed by one win.
  DataManager::SetPlayerLevel(2);
  gm().SetLevelScore(50);
  gm().GameOver(true);
  const double t0 = now();
  EndPanel& end = *gm().endPanel.Get();
  NewKnifeUnlock& popup = *end.newKnifeUnlock.Get();
  EXPECT_EQ(DataManager::PlayerLevel(), 3);
  EXPECT_TRUE(progress().IsKnifeUnLockById("002")) << "unlocked at once";
  EXPECT_FALSE(Active(popup.gameObject()));
  RunUntil(t0, EndPanel::kNewKnifeDelay + 0.1);
  ASSERT_TRUE(Active(popup.gameObject()));
  EXPECT_EQ(popup.knifeId, "002");
  EXPECT_EQ(popup.knifeSprite->sprite.name(), "cutter_002");
  EXPECT_EQ(Audio::PlayCount("newCutter"), 1u);
  // The end panel's effect objects are hidden as long as the popup is up, and closing it brings
  // them back.
  for (const auto& g : end.effectUIObjs) EXPECT_FALSE(Active(g.Get()));
  ASSERT_TRUE(Tap("ButtonNewKnifeOK"));
  EXPECT_FALSE(Active(popup.gameObject()));
  EXPECT_EQ(DataManager::CurrentKnife(), "002");
  for (const auto& g : end.effectUIObjs) EXPECT_TRUE(Active(g.Get()));

  // A level that unlocks nothing presents nothing.
  ASSERT_TRUE(Tap("ButtonReStart"));
  // The first popup has already played its sound once; without clearing the log the count of 0
  // below could not hold.
  Audio::ClearPlayLog();
  gm().GameOver(true);  // level 3 -> 4; the next cutter comes at 5
  // Waits half a second past the delay, so that a popup that came by mistake would be up by now.
  RunUntil(now(), EndPanel::kNewKnifeDelay + 0.5);
  EXPECT_FALSE(Active(popup.gameObject()));
  EXPECT_EQ(Audio::PlayCount("newCutter"), 0u);
}

TEST_F(KnivesTest, EitherPopupButtonMakesThePresentedCutterCurrent) {
  for (const char* button : {"ButtonNewKnifeOK", "ButtonClose"}) {
    SCOPED_TRACE(button);
    // Set back on each pass. Otherwise the second button would find 004 already current and pass
    // without having done anything.
    DataManager::SetCurrentKnife("001");
    NewKnifeUnlock& popup = *gm().endPanel->newKnifeUnlock.Get();
    // Shown directly instead of through a win, so nothing has unlocked 004 and the last check can
    // tell choosing from unlocking.
    popup.Show("004", false);
    ASSERT_TRUE(Tap(button));
    EXPECT_FALSE(Active(popup.gameObject()));
    EXPECT_EQ(DataManager::CurrentKnife(), "004");
    EXPECT_FALSE(progress().IsKnifeUnLockById("004")) << "choosing does not unlock";
  }
}

}  // namespace
}  // namespace swathe::test
