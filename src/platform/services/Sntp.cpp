/*
 * Asks one time server for the time over UDP and converts between system time and 64-bit NTP
 * timestamps. SntpQuery resolves the host, connects a socket, sends the packet from
 * MakeSntpRequest and passes incoming datagrams to ParseSntpReply until one fits or the time is
 * up. The request must be kept until then, since a reply is recognised by the timestamp it echoes.
 * The device's clock serves as the hint for choosing the NTP era.
 */
#include "platform/services/Sntp.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace swathe {
namespace {

using namespace std::chrono;

// Seconds from 1900-01-01 (NTP's epoch) to 1970-01-01.
constexpr int64_t kNtpToUnix = 2'208'988'800;
// An NTP timestamp has 32 bits of seconds, so it wraps after 2^32 seconds, about 136 years.
constexpr int64_t kEra = int64_t{1} << 32;

// Built byte by byte, so neither the host's byte order nor the alignment of `p` matters.
uint64_t ReadBe64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

void WriteBe64(uint8_t* p, uint64_t v) {
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(v & 0xff);
    v >>= 8;
  }
}

// Closes the socket on every way out.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

uint64_t ToNtpTimestamp(UtcTime t) {
  const auto sinceUnix = duration_cast<nanoseconds>(t.time_since_epoch());
  // Floor, not truncation, keeps the nanoseconds from 0 to 999999999 for times before 1970 too.
  const int64_t secs = floor<seconds>(sinceUnix).count();
  const int64_t nanos = (sinceUnix - seconds(secs)).count();
  const uint64_t ntpSecs = static_cast<uint64_t>(secs + kNtpToUnix) & 0xffffffffu;
  // Nanoseconds stay below 2^30, so the shift fits in 64 bits. Half a second becomes 0x80000000.
  const uint64_t frac = (static_cast<uint64_t>(nanos) << 32) / 1'000'000'000u;
  return (ntpSecs << 32) | frac;
}

UtcTime FromNtpTimestamp(uint64_t ntp, UtcTime near) {
  const int64_t secs32 = static_cast<int64_t>(ntp >> 32);
  const int64_t nearNtp = floor<seconds>(near.time_since_epoch()).count() + kNtpToUnix;
  // Division rounded down for negative values as well: -1 belongs to era -1, not era 0.
  const int64_t era = nearNtp >= 0 ? nearNtp / kEra : -((-nearNtp + kEra - 1) / kEra);
  int64_t best = era * kEra + secs32;
  // The nearest instant may lie in a neighbouring era. If `near` is 10 seconds before the wrap and
  // the stamp says 5, era 0 gives 5, but 2^32 + 5 is only 15 seconds away and wins.
  for (int64_t candidate : {best - kEra, best + kEra})
    if (std::llabs(candidate - nearNtp) < std::llabs(best - nearNtp)) best = candidate;
  const int64_t nanos = static_cast<int64_t>(((ntp & 0xffffffffu) * 1'000'000'000u) >> 32);
  return UtcTime(
      duration_cast<system_clock::duration>(seconds(best - kNtpToUnix) + nanoseconds(nanos)));
}

SntpPacket MakeSntpRequest(UtcTime sentAt) {
  SntpPacket p{};
  p[0] = (0 << 6) | (4 << 3) | 3;  // no leap warning, version 4, client
  uint64_t stamp = ToNtpTimestamp(sentAt);
  // The low fraction bits are far below the clock's precision: make them
  // random, so a stray or forged packet cannot guess our originate time.
  static thread_local std::mt19937 bits{std::random_device{}()};
  // The low 16 of the 32 fraction bits span about 15 microseconds, which bounds the change to the
  // time sent.
  stamp = (stamp & ~uint64_t{0xffff}) | (bits() & 0xffff);
  WriteBe64(p.data() + 40, stamp);
  return p;
}

std::optional<UtcTime> ParseSntpReply(std::span<const uint8_t> reply, const SntpPacket& request,
                                      UtcTime near) {
  // Longer replies are accepted; nothing past the first 48 bytes is read.
  if (reply.size() < kSntpPacketSize) return std::nullopt;
  // A first byte of 0x24 splits into leap 0, version 4 and mode 4, which is a server's answer.
  const uint8_t leap = reply[0] >> 6, version = (reply[0] >> 3) & 7, mode = reply[0] & 7;
  const uint8_t stratum = reply[1];
  if (mode != 4 || version < 1 || version > 4) return std::nullopt;
  if (leap == 3) return std::nullopt;                     // server not synchronised
  if (stratum == 0 || stratum > 15) return std::nullopt;  // kiss of death, or nonsense
  // Offset 24 holds the originate timestamp and offset 40 the transmit timestamp. Equality ties
  // the reply to this very request, random bits included.
  if (ReadBe64(reply.data() + 24) != ReadBe64(request.data() + 40)) return std::nullopt;
  const uint64_t transmit = ReadBe64(reply.data() + 40);
  if (transmit == 0) return std::nullopt;
  return FromNtpTimestamp(transmit, near);
}

std::optional<UtcTime> SntpQuery(const TimeServer& server, milliseconds timeout,
                                 const std::atomic<bool>* stop) {
  if (server.host.empty()) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(server.port);
  if (getaddrinfo(server.host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
    return std::nullopt;
  Socket sock;
  for (addrinfo* a = found; a; a = a->ai_next) {
    sock.fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (sock.fd < 0) continue;
    // Connected: the kernel only lets the server's own replies through.
    if (::connect(sock.fd, a->ai_addr, a->ai_addrlen) == 0) break;
    ::close(sock.fd);
    // Back to -1 so that the destructor does not close the descriptor again and the check after
    // the loop sees the failure.
    sock.fd = -1;
  }
  freeaddrinfo(found);
  if (sock.fd < 0) return std::nullopt;

  const SntpPacket request = MakeSntpRequest(system_clock::now());
  if (::send(sock.fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()))
    return std::nullopt;
  // The steady clock keeps the wait unaffected when the system time is changed. Counting starts
  // after the lookup and the send.
  const auto deadline = steady_clock::now() + timeout;
  uint8_t buffer[512];
  for (;;) {
    if (stop && stop->load()) return std::nullopt;
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{sock.fd, POLLIN, 0};
    // Short slices, so a stop request is seen soon.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 100)));
    if (ready < 0 && errno != EINTR) return std::nullopt;
    // An ended slice or an interrupted wait goes round again, which rechecks `stop` and the
    // deadline.
    if (ready <= 0) continue;
    const ssize_t n = ::recv(sock.fd, buffer, sizeof buffer, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::nullopt;  // refused: nothing listens there
    }
    if (auto t = ParseSntpReply({buffer, static_cast<size_t>(n)}, request, system_clock::now()))
      return t;
  }
}

}  // namespace swathe
