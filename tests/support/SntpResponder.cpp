/*
 * Answers SNTP requests on a loopback UDP port from a thread of its own, with a clock the test
 * chooses. The constructor binds the socket and starts the thread, Serve handles one request at a
 * time, and the destructor stops it. Depending on the mode a request gets a proper reply, none, or
 * a series of replies a client should reject.
 */
#include "support/SntpResponder.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace swathe::test {
namespace {

using namespace std::chrono;

// Writes an NTP timestamp: 32 bits of seconds since 1900, then 32 bits of binary fraction, high
// byte first. The added constant is the seconds from 1900 to 1970. Half a second is 500,000,000 ns
// * 4.294967296 = 2^31, so the fraction is 0x80000000.
void PutStamp(uint8_t* p, system_clock::time_point t) {
  const int64_t ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  const uint64_t secs = static_cast<uint64_t>(ns / 1'000'000'000 + 2'208'988'800LL);
  const uint64_t frac = static_cast<uint64_t>((ns % 1'000'000'000) * 4.294967296);
  const uint64_t v = (secs << 32) | (frac & 0xffffffffu);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}

}  // namespace

SntpResponder::SntpResponder(Mode mode, system_clock::time_point serverNow, int maxRequests,
                             milliseconds lifetime)
    : mode_(mode),
      serverNow_(serverNow),
      started_(steady_clock::now()),
      maxRequests_(maxRequests),
      lifetime_(lifetime) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("no UDP socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;  // any free port
  socklen_t len = sizeof addr;
  // With port 0 the kernel picks the port, so getsockname has to read it back.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd_);
    throw std::runtime_error("cannot bind 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  // Started last, when the socket and port are ready for Serve.
  thread_ = std::thread([this] { Serve(); });
}

SntpResponder::~SntpResponder() {
  // The thread notices the flag within one 20 ms poll. The socket is closed only after the join,
  // so Serve never uses a closed descriptor.
  stop_ = true;
  thread_.join();
  ::close(fd_);
}

void SntpResponder::Serve() {
  const auto deadline = started_ + lifetime_;
  while (!stop_ && requests_ < maxRequests_ && steady_clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    uint8_t req[128];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n =
        ::recvfrom(fd_, req, sizeof req, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    // A packet shorter than the 48-byte header is ignored and doesn't count as a request.
    if (n < 48) continue;
    ++requests_;
    auto send = [&](const uint8_t* data, size_t size) {
      ::sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    };
    uint8_t reply[48] = {};
    reply[0] = (4 << 3) | 4;               // version 4, server
    reply[1] = 2;                          // stratum
    std::memcpy(reply + 24, req + 40, 8);  // originate = the client's transmit
    // The chosen time moves on with the steady clock: 3 seconds after construction the reply says
    // serverNow_ + 3 s, whatever the system clock does.
    const auto now =
        serverNow_ + duration_cast<system_clock::duration>(steady_clock::now() - started_);
    // Receive and transmit times are equal, as if the server took no time to answer.
    PutStamp(reply + 32, now);
    PutStamp(reply + 40, now);
    switch (mode_) {
      case Mode::Answer:
        send(reply, sizeof reply);
        break;
      case Mode::Silent:
        break;
      case Mode::Garbage: {
        send(reply, 20);  // too short
        uint8_t other[48];
        // Each packet starts from a fresh copy of the good reply, so it is wrong in one respect
        // only.
        std::memcpy(other, reply, 48);
        other[24] ^= 0x5a;  // answers some other request
        send(other, 48);
        std::memcpy(other, reply, 48);
        other[0] = (4 << 3) | 3;  // a client packet, not a reply
        send(other, 48);
        std::memcpy(other, reply, 48);
        other[1] = 0;  // kiss of death
        send(other, 48);
        uint8_t noise[48];
        // A fixed pattern, so the noise is the same in every run.
        for (int i = 0; i < 48; ++i) noise[i] = static_cast<uint8_t>(i * 37 + 11);
        send(noise, 48);
        break;
      }
    }
  }
}

}  // namespace swathe::test
