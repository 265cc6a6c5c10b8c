#include <gtest/gtest.h>

#include <thread>

#include "platform/services/Clock.hpp"
#include "support/SntpResponder.hpp"

namespace swathe {
namespace {

using namespace std::chrono;
using test::SntpResponder;

const UtcTime kChristmasEve = sys_days(year(2026) / December / 24);

TEST(FileTime, CountsTicksSince1601) {
  // Ticks are 100 ns. The day is 1,798,070,400 s after 1970, and 1970 is 11,644,473,600 s after
  // 1601; the sum times 10,000,000 gives the expected number.
  EXPECT_EQ(ToFileTime(kChristmasEve), 134'425'440'000'000'000);
  EXPECT_EQ(ToFileTime(UtcTime{}), 116'444'736'000'000'000);
  // 1,234,567 µs is 12,345,670 whole ticks, so the round trip must lose nothing.
  const UtcTime odd = kChristmasEve + microseconds(1234567);
  EXPECT_EQ(FromFileTime(ToFileTime(odd)), odd);
  // Before 1601, or beyond what a time point holds: no time.
  EXPECT_FALSE(FromFileTime(-1));
  EXPECT_FALSE(FromFileTime(INT64_MAX));
}

TEST(DeviceClock, AnOverrideStandsInForTheSystemClock) {
  const UtcTime before = DeviceClock::NowUtc();
  DeviceClock::SetOverride(kChristmasEve);
  EXPECT_EQ(DeviceClock::NowUtc(), kChristmasEve);
  DeviceClock::SetOverride(std::nullopt);
  EXPECT_GE(DeviceClock::NowUtc(), before);
}

TEST(ShortDate, ReadsBackWhatItWrites) {
  // 60 dates that mix one- and two-digit months and days. No day is above 28, so each date exists
  // in its month.
  for (int y : {2000, 2019, 2026, 2031, 2060})
    for (unsigned m : {1u, 2u, 7u, 12u})
      for (unsigned d : {1u, 9u, 28u}) {
        const year_month_day date{year(y), month(m), day(d)};
        const std::string text = FormatShortDate(date);
        EXPECT_EQ(ParseShortDate(text), date) << text;
      }
}

TEST(ShortDate, TextThatIsNotADateInThisLocaleIsNone) {
  const std::string good = FormatShortDate(year(2026) / December / 24);
  for (const std::string& text : {std::string(), std::string("tomorrow"), good + " and then",
                                  std::string("2026年12月24日"), std::string("//")})
    EXPECT_FALSE(ParseShortDate(text)) << text;
}

TEST(ToLocal, FollowsTheLocalCalendar) {
  const UtcTime t = kChristmasEve + hours(12) + minutes(34) + seconds(56);
  const std::time_t secs = system_clock::to_time_t(t);
  std::tm tm{};
  // The C library works out the expected fields in the machine's own time zone, so no zone is
  // assumed: at UTC+13, 12:34:56 becomes 01:34:56 on the 25th.
  localtime_r(&secs, &tm);
  const LocalDateTime local = ToLocal(t);
  EXPECT_EQ(static_cast<unsigned>(local.date.day()), static_cast<unsigned>(tm.tm_mday));
  EXPECT_EQ(local.timeOfDay, hours(tm.tm_hour) + minutes(tm.tm_min) + seconds(tm.tm_sec));
  EXPECT_LT(ToLocal(t).Stamp(), ToLocal(t + seconds(1)).Stamp());
}

// Waits (a bounded while) for the clock's one query to end.
bool WaitDone(const SntpClock& clock) {
  // 300 polls of 10 ms give up after about 3 s, so a stuck query fails the caller's assertion
  // instead of hanging the run.
  for (int i = 0; i < 300 && !clock.Done(); ++i) std::this_thread::sleep_for(milliseconds(10));
  return clock.Done();
}

TEST(SntpClock, TellsTheServersTimeOnTheMonotonicClock) {
  const UtcTime serverTime = sys_days(year(2031) / March / 3) + hours(3);
  SntpResponder silent(SntpResponder::Mode::Silent, serverTime, 2, milliseconds(3000));
  SntpResponder good(SntpResponder::Mode::Answer, serverTime, 2, milliseconds(3000));
  SntpClock clock({{"127.0.0.1", silent.port()}, {"127.0.0.1", good.port()}}, milliseconds(400));
  // The constructor did not wait for the silent server.
  EXPECT_FALSE(clock.Done());
  EXPECT_FALSE(clock.Now());
  ASSERT_TRUE(WaitDone(clock));
  EXPECT_EQ(clock.AnsweredBy(), "127.0.0.1:" + std::to_string(good.port()));
  const UtcTime first = *clock.Now();
  EXPECT_LT(abs(first - serverTime), seconds(3));
  // The device clock plays no part afterwards.
  DeviceClock::SetOverride(kChristmasEve - hours(24 * 400));
  std::this_thread::sleep_for(milliseconds(50));
  const UtcTime later = *clock.Now();
  DeviceClock::SetOverride(std::nullopt);
  // Had Now() read the device clock, the override would show here as a jump of years. The
  // difference has to be just the real time that passed.
  EXPECT_GE(later - first, milliseconds(50));
  EXPECT_LT(later - first, seconds(2));
}

TEST(SntpClock, NoAnswerMeansNoTime) {
  SntpResponder junk(SntpResponder::Mode::Garbage, kChristmasEve, 2, milliseconds(3000));
  SntpClock clock({{"127.0.0.1", junk.port()}}, milliseconds(300));
  ASSERT_TRUE(WaitDone(clock));
  EXPECT_FALSE(clock.Now());
  EXPECT_EQ(clock.AnsweredBy(), "");
  // With no servers there is nothing to wait for, so the query counts as ended at once.
  SntpClock none({}, milliseconds(300));
  EXPECT_TRUE(none.Done());
  EXPECT_FALSE(none.Now());
}

TEST(SntpClock, GoingAwayMidQueryDoesNotWaitForTheTimeout) {
  SntpResponder silent(SntpResponder::Mode::Silent, kChristmasEve, 1, milliseconds(3000));
  const auto start = steady_clock::now();
  { SntpClock clock({{"127.0.0.1", silent.port()}}, milliseconds(2500)); }
  // The clock is destroyed right after it starts. 1500 ms is well under the 2500 ms timeout, so
  // its destructor has to cut the query short.
  EXPECT_LT(steady_clock::now() - start, milliseconds(1500));
}

TEST(TamperResistantClock, MainHasNoTimeUntilOneIsSet) {
  EXPECT_FALSE(TamperResistantClock::Main().Now());
  auto manual = std::make_unique<ManualClock>();
  manual->now = kChristmasEve;
  TamperResistantClock::SetMain(std::move(manual));
  EXPECT_EQ(TamperResistantClock::Main().Now(), kChristmasEve);
  TamperResistantClock::SetMain(nullptr);
  EXPECT_FALSE(TamperResistantClock::Main().Now());
}

}  // namespace
}  // namespace swathe
