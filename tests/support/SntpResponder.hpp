// A small time server on 127.0.0.1 for tests of the SNTP client. It answers
// (or ignores, or answers with junk) at most `maxRequests` requests, and
// stops by itself after `lifetime` at the latest. Its timestamps are written
// here independently of the client's code, so one bug cannot hide in both.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace swathe::test {

class SntpResponder {
 public:
  enum class Mode {
    Answer,   // a proper reply carrying `serverNow` plus the time since start
    Silent,   // reads requests and sends nothing
    Garbage,  // short packets, a reply to someone else, a client packet, noise
  };

  SntpResponder(Mode mode, std::chrono::system_clock::time_point serverNow, int maxRequests = 4,
                std::chrono::milliseconds lifetime = std::chrono::milliseconds(5000));
  ~SntpResponder();
  SntpResponder(const SntpResponder&) = delete;
  SntpResponder& operator=(const SntpResponder&) = delete;

  uint16_t port() const { return port_; }
  int requests() const { return requests_.load(); }

 private:
  void Serve();

  Mode mode_;
  std::chrono::system_clock::time_point serverNow_;
  std::chrono::steady_clock::time_point started_;
  int maxRequests_;
  std::chrono::milliseconds lifetime_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace swathe::test
