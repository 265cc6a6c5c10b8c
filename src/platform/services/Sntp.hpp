// The simple network time protocol, client side (RFC 4330): one 48-byte
// request over UDP, and the server's transmit timestamp from its reply.
//
// The packet functions are plain functions of bytes so that they can be tested
// and fuzzed without a network. SntpQuery blocks for up to its timeout; call it
// off the main thread (SntpClock does).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/services/Clock.hpp"

namespace swathe {

inline constexpr size_t kSntpPacketSize = 48;
using SntpPacket = std::array<uint8_t, kSntpPacketSize>;

// 64-bit NTP timestamp: seconds since 1900 (in the era of `t`) and a binary fraction.
uint64_t ToNtpTimestamp(UtcTime t);
// Reads a timestamp as the instant nearest to `near` (this settles the era
// wrap of 2036: a server timestamp is never decades away from the device's).
UtcTime FromNtpTimestamp(uint64_t ntp, UtcTime near);

// A client request (version 4, mode 3) carrying `sentAt` as its transmit
// timestamp, which the server echoes back as the originate timestamp.
SntpPacket MakeSntpRequest(UtcTime sentAt);

// The server's transmit time from a reply to `request`, or nullopt when the
// bytes are not a usable answer: wrong size, not a server reply, an
// unsynchronised or "kiss of death" server, no transmit time, or an
// originate timestamp that is not our request's.
std::optional<UtcTime> ParseSntpReply(std::span<const uint8_t> reply, const SntpPacket& request,
                                      UtcTime near);

// Sends one request to `server` and waits up to `timeout` for a usable reply.
// Returns early (nullopt) once `stop` becomes true. Replies that do not parse
// are skipped while the time lasts.
std::optional<UtcTime> SntpQuery(const TimeServer& server, std::chrono::milliseconds timeout,
                                 const std::atomic<bool>* stop = nullptr);

}  // namespace swathe
