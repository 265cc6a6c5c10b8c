/*
 * Pins how the manager decides that a daily gift is due and how long ago the last free spin was,
 * reading and writing both as text in the main store. The fixture freezes the device clock at a
 * fixed instant and leaves the tamper-resistant clock unset, so the tests can expect exact values.
 * A second manager on the same store plays the part of the next launch: what the first one keeps
 * in memory is gone, what it stored remains. Most spin tests move the clock between recording a
 * spin and asking for the elapsed time.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/TrovelGameManager.hpp"
#include "support/CoreTestSupport.hpp"
#include "support/SntpResponder.hpp"

namespace swathe {
namespace {

using namespace std::chrono;

// 2026-12-24 13:00 UTC: the 24th in every time zone from UTC-11 to UTC+10.
const UtcTime kNoon = sys_days(year(2026) / December / 24) + hours(13);

class RewardTimers : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    DeviceClock::SetOverride(kNoon);
    TamperResistantClock::SetMain(nullptr);  // no answer: the device clock stands in
  }
  // Both clocks are process-wide, so an override left behind would reach whichever test runs next.
  void TearDown() override {
    DeviceClock::SetOverride(std::nullopt);
    TamperResistantClock::SetMain(nullptr);
    CoreTest::TearDown();
  }
  static std::string FileTimeText(UtcTime t) { return std::to_string(ToFileTime(t)); }
  static year_month_day LocalDate(UtcTime t) { return ToLocal(t).date; }
  Store& store() { return Store::Main(); }
};

TEST_F(RewardTimers, FirstGiftCheckEverStoresYesterdayAndIsDue) {
  TrovelGameManager m;
  EXPECT_TRUE(m.CheckDailyGift());
  const year_month_day yesterday{sys_days(LocalDate(kNoon)) - days(1)};
  EXPECT_EQ(store().GetString("GetDailyGiftDay"), FormatShortDate(yesterday));
  // The check has to save by itself; nothing in the test asks the store to.
  EXPECT_FALSE(store().HasUnsavedChanges());
  // A second check on the same manager is never due, whatever the store says.
  store().DeleteKey("GetDailyGiftDay");
  EXPECT_FALSE(m.CheckDailyGift());
  EXPECT_FALSE(store().HasKey("GetDailyGiftDay"));
  // A new manager (the next launch) reads yesterday back: due again, key kept.
  store().SetString("GetDailyGiftDay", FormatShortDate(yesterday));
  TrovelGameManager next;
  EXPECT_TRUE(next.CheckDailyGift());
  EXPECT_EQ(store().GetString("GetDailyGiftDay"), FormatShortDate(yesterday));
}

// With today at 24 December 2026, the first two cases store 24 November 2026 and 24 December 2025.
// Both lie in the past, yet no gift is due, so an earlier date alone is not enough; 21 December is
// due.
TEST_F(RewardTimers, GiftDayAgainstTheStoredDay) {
  const year_month_day today = LocalDate(kNoon);
  struct Case {
    const char* what;
    year_month_day stored;
    bool due;
  };
  const Case cases[] = {
      {"same day of the month, a month earlier",
       today.year() / (today.month() - months(1)) / today.day(), false},
      {"same day of the month, a year earlier",
       (today.year() - years(1)) / today.month() / today.day(), false},
      {"today", today, false},
      {"tomorrow (the device clock went back)", year_month_day{sys_days(today) + days(1)}, false},
      {"three days ago", year_month_day{sys_days(today) - days(3)}, true},
  };
  for (const Case& c : cases) {
    store().SetString("GetDailyGiftDay", FormatShortDate(c.stored));
    // Each case needs a new manager, because a manager that has already checked once answers false
    // whatever is stored.
    TrovelGameManager m;
    EXPECT_EQ(m.CheckDailyGift(), c.due) << c.what;
    // Even when a gift is due the stored day stays as it was: checking does not mark the gift as
    // taken.
    EXPECT_EQ(store().GetString("GetDailyGiftDay"), FormatShortDate(c.stored)) << c.what;
  }
}

TEST_F(RewardTimers, AGiftDayThatNoLongerParsesCountsAsNoneAndIsRewritten) {
  store().SetString("GetDailyGiftDay", "24.12.2026 (written under another locale)");
  TrovelGameManager m;
  EXPECT_TRUE(m.CheckDailyGift());
  const year_month_day yesterday{sys_days(LocalDate(kNoon)) - days(1)};
  EXPECT_EQ(store().GetString("GetDailyGiftDay"), FormatShortDate(yesterday));
  // One unreadable value may be logged once only, so the lines that mention the key are counted.
  size_t logged = 0;
  for (const std::string& line : Log::CapturedText())
    if (line.find("GetDailyGiftDay") != std::string::npos) ++logged;
  EXPECT_EQ(logged, 1u);
  // The next launch reads the rewritten day without a word.
  Log::ClearCapture();
  TrovelGameManager next;
  EXPECT_TRUE(next.CheckDailyGift());
  EXPECT_TRUE(Log::CapturedText().empty());
}

TEST_F(RewardTimers, FirstSpinQueryEverRecordsASpinNow) {
  TrovelGameManager m;
  EXPECT_EQ(m.GetTimeToLastSpin(), TimeSpan::zero());
  EXPECT_EQ(store().GetString("TotalSpinsCount"), "1");
  EXPECT_EQ(store().GetString("LastFreeSpinDate"), FileTimeText(kNoon));
  EXPECT_FALSE(store().HasUnsavedChanges());
  // Once a spin is on record, asking only measures: 90 minutes later the answer is 90 minutes and
  // the count is still 1, which is why the later explicit spin makes it 2.
  DeviceClock::SetOverride(kNoon + minutes(90));
  EXPECT_EQ(m.GetTimeToLastSpin(), minutes(90));
  // A later launch reads the date from the store.
  TrovelGameManager next;
  EXPECT_EQ(next.GetTimeToLastSpin(), minutes(90));
  next.SetLastFreeSpinDateAsNow();
  EXPECT_EQ(store().GetString("TotalSpinsCount"), "2");
  EXPECT_EQ(next.GetTimeToLastSpin(), TimeSpan::zero());
}

TEST_F(RewardTimers, ADamagedSpinDateReadsAs359MinutesAndIsReplacedByNow) {
  // No digits, trailing letters, a negative number, 20 digits (more than 64 bits hold) and a
  // leading space. The last would pass std::stoll, so the date is read more strictly than that.
  for (const char* damaged : {"yesterday", "12abc", "-5", "99999999999999999999", " 1"}) {
    store().SetString("LastFreeSpinDate", damaged);
    store().SetString("TotalSpinsCount", "4");
    TrovelGameManager m;
    EXPECT_EQ(m.GetTimeToLastSpin(), minutes(359)) << damaged;
    EXPECT_EQ(store().GetString("LastFreeSpinDate"), FileTimeText(kNoon)) << damaged;
    EXPECT_EQ(store().GetString("TotalSpinsCount"), "5") << damaged;
  }
}

TEST_F(RewardTimers, ACountThatIsNotANumberCountsAsNone) {
  TrovelGameManager m;
  // One manager serves every value, so the count must be read from the store again at each spin;
  // unreadable text counts as 0 and the new spin makes it 1.
  for (const char* count : {"many", "", "3.5"}) {
    store().SetString("TotalSpinsCount", count);
    m.SetLastFreeSpinDateAsNow();
    EXPECT_EQ(store().GetString("TotalSpinsCount"), "1") << count;
  }
  // The largest 32-bit signed count stays put instead of wrapping to a negative one.
  store().SetString("TotalSpinsCount", "2147483647");
  m.SetLastFreeSpinDateAsNow();
  EXPECT_EQ(store().GetString("TotalSpinsCount"), "2147483647");
}

TEST_F(RewardTimers, ADeviceClockSetBackMovesTheSpinToNow) {
  TrovelGameManager m;
  m.SetLastFreeSpinDateAsNow();
  // The spin now lies an hour ahead of the clock. The query answers zero and stores the new time
  // as the spin, so putting the clock forward again yields one hour, not zero.
  DeviceClock::SetOverride(kNoon - hours(1));
  EXPECT_EQ(m.GetTimeToLastSpin(), TimeSpan::zero());
  EXPECT_EQ(store().GetString("LastFreeSpinDate"), FileTimeText(kNoon - hours(1)));
  EXPECT_FALSE(store().HasUnsavedChanges());
  DeviceClock::SetOverride(kNoon);
  EXPECT_EQ(m.GetTimeToLastSpin(), hours(1));
}

TEST_F(RewardTimers, ExactlyOneSecondBackIsStillAnswered) {
  TrovelGameManager m;
  m.SetLastFreeSpinDateAsNow();
  DeviceClock::SetOverride(kNoon - seconds(1));
  EXPECT_EQ(m.GetTimeToLastSpin(), -seconds(1));
  EXPECT_EQ(store().GetString("LastFreeSpinDate"), FileTimeText(kNoon));
  // One tick more and the spin moves.
  EXPECT_EQ(m.ClampTimeSpan(-seconds(1)), -seconds(1));
  // Clamping also writes: a span past the limit moves the stored spin to the current time, here
  // one second before noon.
  EXPECT_EQ(m.ClampTimeSpan(-seconds(1) - TimeSpan(1)), TimeSpan::zero());
  EXPECT_EQ(store().GetString("LastFreeSpinDate"), FileTimeText(kNoon - seconds(1)));
}

TEST_F(RewardTimers, TheTamperResistantClockWinsOverTheDeviceClock) {
  auto manual = std::make_unique<ManualClock>();
  // SetMain takes ownership, so this plain pointer is kept to move the clock afterwards; it is
  // valid only while that clock stays installed.
  ManualClock* clock = manual.get();
  clock->now = kNoon + hours(5);
  TamperResistantClock::SetMain(std::move(manual));
  TrovelGameManager m;
  EXPECT_EQ(m.getNowTime(), kNoon + hours(5));
  m.SetLastFreeSpinDateAsNow();
  EXPECT_EQ(store().GetString("LastFreeSpinDate"), FileTimeText(kNoon + hours(5)));
  DeviceClock::SetOverride(kNoon - hours(48));  // the player turns the device back
  clock->now = kNoon + hours(6);
  // 19:00 less 18:00 on the installed clock. The device clock, two days back, would have put the
  // spin in the future and given zero.
  EXPECT_EQ(m.GetTimeToLastSpin(), hours(1));
  // The daily gift goes by the device's own date.
  EXPECT_TRUE(m.CheckDailyGift());
  // The device now says 22 December, so the stored yesterday is the 21st.
  EXPECT_EQ(store().GetString("GetDailyGiftDay"),
            FormatShortDate(year_month_day{sys_days(LocalDate(kNoon - hours(48))) - days(1)}));
}

TEST_F(RewardTimers, FollowARealTimeServerAndIgnoreTheDeviceClock) {
  // Months away from the device's time, so a spin near this date can only have come from the
  // server.
  const UtcTime serverTime = sys_days(year(2027) / June / 1) + hours(8);
  test::SntpResponder server(test::SntpResponder::Mode::Answer, serverTime, 2, milliseconds(3000));
  auto sntp = std::make_unique<SntpClock>(std::vector<TimeServer>{{"127.0.0.1", server.port()}},
                                          milliseconds(1000));
  SntpClock* clock = sntp.get();
  TamperResistantClock::SetMain(std::move(sntp));
  // Waits at most about three seconds (300 times 10 ms) for the query to finish. The assertion
  // after it ends the test if there is no time, since the manager would then fall back on the
  // device clock.
  for (int i = 0; i < 300 && !clock->Done(); ++i) std::this_thread::sleep_for(milliseconds(10));
  ASSERT_TRUE(clock->Now());
  TrovelGameManager m;
  m.SetLastFreeSpinDateAsNow();
  const UtcTime spin = *FromFileTime(std::stoll(store().GetString("LastFreeSpinDate")));
  EXPECT_LT(abs(spin - serverTime), seconds(3));
  DeviceClock::SetOverride(kNoon - hours(24 * 30));
  std::this_thread::sleep_for(milliseconds(20));
  const TimeSpan elapsed = m.GetTimeToLastSpin();
  // The sleep lasts at least 20 ms, so the clock must keep running between server answers; the
  // upper bound leaves room for a slow machine.
  EXPECT_GE(elapsed, milliseconds(20));
  EXPECT_LT(elapsed, seconds(2));
}

// Runs without the fixture, as it touches neither store nor clocks. The values are shared by the
// whole process, so the starting ones hold only if no earlier test changed them.
TEST(TrovelGameManager, StaticsStartAsGiven) {
  EXPECT_EQ(TrovelGameManager::mGachaGold, 200);
  EXPECT_EQ(TrovelGameManager::GameTimes, 0);
  EXPECT_EQ(TrovelGameManager::GameAdsTimes, 0);
  EXPECT_EQ(TrovelGameManager::MinTimeToAllowNewAd, 30.0f);
  EXPECT_EQ(TrovelGameManager::TimeLastAdFinished(), 0.0f);
  TrovelGameManager::SetTimeLastAdFinished(12.5f);
  EXPECT_EQ(TrovelGameManager::TimeLastAdFinished(), 12.5f);
  // Puts the starting value back for tests that run later in the same process.
  TrovelGameManager::SetTimeLastAdFinished(0);
}

}  // namespace
}  // namespace swathe
