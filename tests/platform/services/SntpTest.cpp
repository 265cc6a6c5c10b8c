#include <gtest/gtest.h>

#include "platform/services/Sntp.hpp"
#include "support/SntpResponder.hpp"

namespace swathe {
namespace {

using namespace std::chrono;
using test::SntpResponder;

// 2026-12-24 00:30:00.25 UTC.
const UtcTime kChristmasEve =
    sys_days(year(2026) / December / 24) + minutes(30) + milliseconds(250);

TEST(Sntp, TimestampsRoundTripAcrossTheEraWrap) {
  // NTP seconds wrap in February 2036; a timestamp reads as the instant
  // nearest the device's clock on either side of it.
  const UtcTime cases[] = {kChristmasEve,
                           sys_days(year(2036) / February / 7) + hours(6) + minutes(28),
                           sys_days(year(2036) / February / 8), sys_days(year(1999) / January / 1)};
  for (UtcTime t : cases) {
    const uint64_t ntp = ToNtpTimestamp(t);
    // The assumed device clock is 300 days ahead. For the February 7 case, 16 s before the wrap,
    // it already lies in the next era, yet the time has to come out in the old one.
    const UtcTime back = FromNtpTimestamp(ntp, t + hours(24 * 300));
    // The fraction counts units of 2^-32 s, about 0.23 ns, so rounding may cost a nanosecond.
    EXPECT_LT(std::abs(duration_cast<nanoseconds>(back - t).count()), 2) << ntp;
  }
  // Known value: 1970-01-01 is 2208988800 s after NTP's epoch.
  EXPECT_EQ(ToNtpTimestamp(UtcTime{}) >> 32, 2'208'988'800u);
}

TEST(Sntp, OnlyAProperReplyToOurRequestIsAnAnswer) {
  const SntpPacket request = MakeSntpRequest(kChristmasEve);
  EXPECT_EQ(request[0], 0x23);  // version 4, client
  SntpPacket good{};
  good[0] = (4 << 3) | 4;
  good[1] = 1;
  // A server returns the request's transmit time (bytes 40 to 47) as the originate time (bytes 24
  // to 31), which ties the reply to this request.
  std::copy(request.begin() + 40, request.end(), good.begin() + 24);
  const uint64_t sent = ToNtpTimestamp(kChristmasEve + seconds(5));
  // Network byte order: the top byte goes first, with a shift of 56 for i = 0 down to 0 for i = 7.
  for (int i = 0; i < 8; ++i) good[40 + i] = static_cast<uint8_t>(sent >> (56 - 8 * i));
  auto answer = ParseSntpReply(good, request, kChristmasEve);
  ASSERT_TRUE(answer);
  EXPECT_LT(std::abs(duration_cast<microseconds>(*answer - (kChristmasEve + seconds(5))).count()),
            1);

  struct Bad {
    const char* what;
    size_t byte;
    uint8_t value;
  };
  const Bad bads[] = {{"client mode", 0, (4 << 3) | 3},
                      {"unsynchronised", 0, (3 << 6) | (4 << 3) | 4},
                      {"version 0", 0, 4},
                      {"kiss of death", 1, 0},
                      {"stratum 16", 1, 16},
                      {"other request", 31, 0x77}};
  for (const Bad& b : bads) {
    SntpPacket p = good;
    // Byte 31 is the last one of the echoed time. A fixed value might happen to equal it, while
    // XOR with 0x77 is certain to change it.
    p[b.byte] = b.byte == 31 ? static_cast<uint8_t>(p[31] ^ b.value) : b.value;
    EXPECT_FALSE(ParseSntpReply(p, request, kChristmasEve)) << b.what;
  }
  SntpPacket noTransmit = good;
  std::fill(noTransmit.begin() + 40, noTransmit.end(), 0);
  EXPECT_FALSE(ParseSntpReply(noTransmit, request, kChristmasEve));
  // One byte short of the 48-byte packet.
  EXPECT_FALSE(ParseSntpReply(std::span(good).first(47), request, kChristmasEve));
}

TEST(Sntp, QueryAgainstALocalResponder) {
  SntpResponder server(SntpResponder::Mode::Answer, kChristmasEve);
  auto t = SntpQuery({"127.0.0.1", server.port()}, milliseconds(1000));
  ASSERT_TRUE(t);
  EXPECT_LT(abs(*t - kChristmasEve), seconds(2));
  EXPECT_EQ(server.requests(), 1);
}

TEST(Sntp, SilenceAndJunkTimeOut) {
  for (auto mode : {SntpResponder::Mode::Silent, SntpResponder::Mode::Garbage}) {
    SntpResponder server(mode, kChristmasEve, 2, milliseconds(2000));
    const auto start = steady_clock::now();
    EXPECT_FALSE(SntpQuery({"127.0.0.1", server.port()}, milliseconds(300)));
    const auto took = steady_clock::now() - start;
    // Garbage must not end the query early: it goes on listening until the 300 ms are up. The
    // bound is 10 ms lower to allow for coarse timers.
    EXPECT_GE(took, milliseconds(290));
    EXPECT_LT(took, milliseconds(1500));
    EXPECT_EQ(server.requests(), 1);
  }
  // No host: no answer, and no exception.
  EXPECT_FALSE(SntpQuery({"", 123}, milliseconds(100)));
}

TEST(Sntp, AStopRequestEndsTheWaitEarly) {
  SntpResponder server(SntpResponder::Mode::Silent, kChristmasEve, 1, milliseconds(3000));
  std::atomic<bool> stop{true};
  const auto start = steady_clock::now();
  // The flag is set before the query starts, so the call has to return long before its 2000 ms
  // timeout.
  EXPECT_FALSE(SntpQuery({"127.0.0.1", server.port()}, milliseconds(2000), &stop));
  EXPECT_LT(steady_clock::now() - start, milliseconds(500));
}

}  // namespace
}  // namespace swathe
