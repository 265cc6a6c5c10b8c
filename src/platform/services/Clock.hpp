// Wall-clock time for the reward timers: the device's own clock (which the
// player can set to anything), the tamper-resistant clock (the device clock
// cannot move it), Windows file times, local calendar dates and the short
// date form of the current locale.
//
// The tamper-resistant clock on the desktop is `SntpClock`: at start-up it asks
// the configured time servers once, on a thread of its own, and from the first
// answer on it tells the time as that answer plus the monotonic clock since it
// arrived. Until an answer comes, and when none ever does, Now() says it has no
// time (the caller falls back to the device clock). Nothing here waits on the
// network: Now() only reads what the thread left.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swathe {

using UtcTime = std::chrono::system_clock::time_point;
// A span of time in file-time ticks (100 ns).
using TimeSpan = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

// The device's clock, in UTC. Tests (and tools) can put a fixed instant in its
// place to play a player who changes the device time.
class DeviceClock {
 public:
  static UtcTime NowUtc();
  // A fixed answer for NowUtc(); nullopt restores the system clock.
  static void SetOverride(std::optional<UtcTime> now);
};

// Count of 100 ns intervals since 1601-01-01 00:00 UTC.
int64_t ToFileTime(UtcTime t);
// Nullopt for counts before 1601 or too far ahead to hold as a time point.
std::optional<UtcTime> FromFileTime(int64_t fileTime);

// A moment on the device's local calendar (time zone of the process).
struct LocalDateTime {
  std::chrono::year_month_day date;
  std::chrono::seconds timeOfDay{0};  // since local midnight
  // Seconds since the local epoch, for ordering.
  std::chrono::local_seconds Stamp() const { return std::chrono::local_days(date) + timeOfDay; }
};
LocalDateTime ToLocal(UtcTime t);

// The short date form of the current locale (the C library's "%x" of the
// locale the environment names, "C" when that locale is not installed).
std::string FormatShortDate(std::chrono::year_month_day date);
// Reads a date written in that form back; nullopt when the whole text is not a
// valid date in it (for example after the locale changed).
std::optional<std::chrono::year_month_day> ParseShortDate(std::string_view text);

// A clock the device clock cannot move.
class TamperResistantClock {
 public:
  virtual ~TamperResistantClock() = default;
  // The current time in UTC, or nullopt when the clock has no time to give.
  virtual std::optional<UtcTime> Now() const = 0;

  // The clock the game uses; one that never has a time until something is set.
  static TamperResistantClock& Main();
  // Replaces it (null: back to one without a time).
  static void SetMain(std::unique_ptr<TamperResistantClock> clock);
};

// One time server: a host name or address, and a UDP port.
struct TimeServer {
  std::string host;
  uint16_t port = 123;
};

class SntpClock : public TamperResistantClock {
 public:
  // Starts asking `servers` in order, one request each, until one answers;
  // each gets `timeout` to reply. No servers: no time, ever.
  SntpClock(std::vector<TimeServer> servers, std::chrono::milliseconds timeout);
  // Waits for the thread, which stops within a tenth of a second (a name
  // lookup in progress is waited for).
  ~SntpClock() override;

  std::optional<UtcTime> Now() const override;
  // True once the query is over, answered or not (for tests and the log).
  bool Done() const;
  // Which server answered ("host:port"); empty when none did (yet).
  std::string AnsweredBy() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A clock tests set by hand: it has the time they give it, or none.
class ManualClock : public TamperResistantClock {
 public:
  std::optional<UtcTime> now;
  std::optional<UtcTime> Now() const override { return now; }
};

}  // namespace swathe
