/*
 * Converts between time points, file times, local dates and locale text, and supplies the clocks
 * behind them. The device clock answers from an override slot first, while the main
 * tamper-resistant clock sits in a replaceable slot that starts with a clock without a time.
 * SntpClock's constructor starts a thread that fills a shared State; its getters read that State
 * through atomic flags, and its destructor stops and joins the thread.
 */
#include "platform/services/Clock.hpp"

#include <ctime>
#include <iomanip>
#include <locale>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/services/Sntp.hpp"

namespace swathe {
namespace {

using namespace std::chrono;

// File-time ticks from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeToUnix = 116'444'736'000'000'000;

std::optional<UtcTime>& DeviceOverride() {
  static std::optional<UtcTime> now;
  return now;
}

std::unique_ptr<TamperResistantClock>& MainClock() {
  static std::unique_ptr<TamperResistantClock> clock = std::make_unique<ManualClock>();
  return clock;
}

// The locale the environment asks for; the classic one when it is not installed.
std::locale CurrentLocale() {
  try {
    return std::locale("");
  } catch (const std::exception&) {
    return std::locale::classic();
  }
}

}  // namespace

UtcTime DeviceClock::NowUtc() {
  if (const auto& o = DeviceOverride()) return *o;
  return system_clock::now();
}

void DeviceClock::SetOverride(std::optional<UtcTime> now) { DeviceOverride() = now; }

int64_t ToFileTime(UtcTime t) {
  return duration_cast<TimeSpan>(t.time_since_epoch()).count() + kFileTimeToUnix;
}

std::optional<UtcTime> FromFileTime(int64_t fileTime) {
  if (fileTime < 0) return std::nullopt;
  // Cannot overflow, since fileTime is not negative here: the lowest result is
  // -116444736000000000, for 0.
  const TimeSpan sinceUnix(fileTime - kFileTimeToUnix);
  // The time point counts nanoseconds: about 292 years either side of 1970.
  const auto limit = duration_cast<TimeSpan>(system_clock::duration::max()) / 2;
  // Checked before the cast to the finer clock unit, which multiplies and could overflow. Halving
  // the limit leaves about 146 years either side of 1970, so file time 0, some 369 years before,
  // gives nullopt.
  if (sinceUnix > limit || sinceUnix < -limit) return std::nullopt;
  return UtcTime(duration_cast<system_clock::duration>(sinceUnix));
}

LocalDateTime ToLocal(UtcTime t) {
  // floor rounds down before 1970 too: half a second before the epoch becomes second -1, not 0.
  const std::time_t secs = system_clock::to_time_t(floor<seconds>(t));
  std::tm tm{};
  localtime_r(&secs, &tm);
  LocalDateTime out;
  out.date = year_month_day(year(tm.tm_year + 1900), month(static_cast<unsigned>(tm.tm_mon + 1)),
                            day(static_cast<unsigned>(tm.tm_mday)));
  out.timeOfDay = hours(tm.tm_hour) + minutes(tm.tm_min) + seconds(tm.tm_sec);
  return out;
}

std::string FormatShortDate(year_month_day date) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(date.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  // Weekday and day of year are filled in as well, because a locale's format may print them;
  // January 1 has tm_yday 0.
  tm.tm_wday = static_cast<int>(weekday(sys_days(date)).c_encoding());
  tm.tm_yday = (sys_days(date) - sys_days(date.year() / January / 1)).count();
  std::ostringstream out;
  out.imbue(CurrentLocale());
  out << std::put_time(&tm, "%x");
  return out.str();
}

std::optional<year_month_day> ParseShortDate(std::string_view text) {
  std::istringstream in{std::string(text)};
  in.imbue(CurrentLocale());
  std::tm tm{};
  in >> std::get_time(&tm, "%x");
  // Must come before the whitespace skip, which can itself set the fail bit when the date ended
  // the text.
  if (in.fail()) return std::nullopt;
  in >> std::ws;
  if (!in.eof()) return std::nullopt;  // something after the date
  const year_month_day date(year(tm.tm_year + 1900), month(static_cast<unsigned>(tm.tm_mon + 1)),
                            day(static_cast<unsigned>(tm.tm_mday)));
  if (!date.ok()) return std::nullopt;  // 02/30
  return date;
}

TamperResistantClock& TamperResistantClock::Main() { return *MainClock(); }

void TamperResistantClock::SetMain(std::unique_ptr<TamperResistantClock> clock) {
  // The old clock is destroyed here, so references taken from Main() earlier become invalid; if it
  // is an SntpClock, this waits for its thread.
  MainClock() = clock ? std::move(clock) : std::make_unique<ManualClock>();
}

// Shared with the query thread. The thread writes the answer, then sets
// `answered` (release); readers check `answered` (acquire) before the answer.
struct SntpClock::State {
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  std::atomic<bool> answered{false};
  UtcTime serverTime{};
  steady_clock::time_point receivedAt{};
  std::string answeredBy;
  std::thread thread;
};

SntpClock::SntpClock(std::vector<TimeServer> servers, milliseconds timeout)
    : state_(std::make_shared<State>()) {
  if (servers.empty()) {
    // No thread is started, so Done() is true at once and Now() stays nullopt.
    state_->done = true;
    return;
  }
  // The thread holds a plain pointer to the State, which stays valid because the destructor joins
  // before state_ is released.
  state_->thread = std::thread([s = state_.get(), servers = std::move(servers), timeout] {
    for (const TimeServer& server : servers) {
      if (s->stop) break;
      if (auto t = SntpQuery(server, timeout, &s->stop)) {
        s->serverTime = *t;
        // Taken right after the reply, as Now() counts the elapsed time from this point.
        s->receivedAt = steady_clock::now();
        s->answeredBy = server.host + ":" + std::to_string(server.port);
        s->answered.store(true, std::memory_order_release);
        break;
      }
    }
    // Reached after an answer, a stop or the last server, so done alone does not mean there is a
    // time.
    s->done.store(true, std::memory_order_release);
  });
}

SntpClock::~SntpClock() {
  // Set before the join so the thread can leave early; destroying a still joinable std::thread
  // would end the program.
  state_->stop = true;
  if (state_->thread.joinable()) state_->thread.join();
}

std::optional<UtcTime> SntpClock::Now() const {
  if (!state_->answered.load(std::memory_order_acquire)) return std::nullopt;
  // An answer of 12:00:00 received 90 seconds ago gives 12:01:30, whatever the device clock was
  // set to meanwhile.
  return state_->serverTime +
         duration_cast<system_clock::duration>(steady_clock::now() - state_->receivedAt);
}

bool SntpClock::Done() const { return state_->done.load(std::memory_order_acquire); }

std::string SntpClock::AnsweredBy() const {
  if (!state_->answered.load(std::memory_order_acquire)) return {};
  return state_->answeredBy;
}

}  // namespace swathe
