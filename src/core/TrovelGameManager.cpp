#include "core/TrovelGameManager.hpp"

#include <charconv>
#include <climits>

#include "platform/base/Log.hpp"
#include "platform/store/Store.hpp"

namespace swathe {
namespace {

using namespace std::chrono;

constexpr const char* kGiftDayKey = "GetDailyGiftDay";
constexpr const char* kSpinDateKey = "LastFreeSpinDate";
constexpr const char* kSpinsCountKey = "TotalSpinsCount";

// The whole text as a decimal integer, or nullopt.
template <class Int>
std::optional<Int> ParseDecimal(const std::string& text) {
  Int value{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

bool TrovelGameManager::SoundOff = false;
bool TrovelGameManager::BatterySave = false;
bool TrovelGameManager::Vibrate = true;
int TrovelGameManager::mGachaGold = 200;
int TrovelGameManager::GameTimes = 0;
int TrovelGameManager::GameAdsTimes = 0;
float TrovelGameManager::MinTimeToAllowNewAd = 30;
float TrovelGameManager::_timeLastAdFinished = 0;

UtcTime TrovelGameManager::getNowTime() const {
  if (auto now = TamperResistantClock::Main().Now()) return *now;
  return DeviceClock::NowUtc();
}

bool TrovelGameManager::CheckDailyGift() {
  if (showDailyLogin) return false;
  showDailyLogin = true;
  Store& store = Store::Main();
  const LocalDateTime now = ToLocal(DeviceClock::NowUtc());
  const std::string stored = store.GetString(kGiftDayKey, "");
  std::optional<year_month_day> last;
  if (!stored.empty()) {
    last = ParseShortDate(stored);
    // Written under another locale, most likely: start over as if no gift
    // day had been stored.
    if (!last) Log::Info("GetDailyGiftDay is not a date in this locale; counted as none yet");
  }
  if (!last) {
    last = year_month_day(sys_days(now.date) - days(1));
    store.SetString(kGiftDayKey, FormatShortDate(*last));
    store.Save();
  }
  // The stored day counts from its local midnight.
  if (now.Stamp() <= local_days(*last)) return false;
  return now.date.day() != last->day();
}

void TrovelGameManager::StoreSpinDate(UtcTime when) {
  lastFreeSpinDate = std::to_string(ToFileTime(when));
  Store::Main().SetString(kSpinDateKey, lastFreeSpinDate);
}

void TrovelGameManager::SetLastFreeSpinDateAsNow() {
  Store& store = Store::Main();
  // Only this class writes the count, always as a number; anything else
  // counts as no spins, and the count stops at the largest int.
  int count = ParseDecimal<int>(store.GetString(kSpinsCountKey, "0")).value_or(0);
  if (count < INT_MAX) ++count;
  store.SetString(kSpinsCountKey, std::to_string(count));
  StoreSpinDate(getNowTime());
  store.Save();
}

TimeSpan TrovelGameManager::GetTimeToLastSpin() {
  if (lastFreeSpinDate == "NULLDATE") lastFreeSpinDate = Store::Main().GetString(kSpinDateKey, "");
  if (lastFreeSpinDate.empty()) {
    SetLastFreeSpinDateAsNow();
    return TimeSpan::zero();
  }
  std::optional<UtcTime> last;
  if (auto fileTime = ParseDecimal<int64_t>(lastFreeSpinDate)) last = FromFileTime(*fileTime);
  // Not a number, or a number no calendar holds.
  if (!last) {
    SetLastFreeSpinDateAsNow();
    return kDamagedSpinDateElapsed;
  }
  return ClampTimeSpan(duration_cast<TimeSpan>(getNowTime() - *last));
}

TimeSpan TrovelGameManager::ClampTimeSpan(TimeSpan t) {
  if (t >= -seconds(1)) return t;
  StoreSpinDate(getNowTime());
  Store::Main().Save();
  return TimeSpan::zero();
}

}  // namespace swathe
