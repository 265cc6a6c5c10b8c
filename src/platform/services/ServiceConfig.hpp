// The game's configuration file: which time servers the tamper-resistant
// clock asks, and the attribution service's developer key. It is config.json
// in the data directory; a missing file means no time servers and no key.
//
//   {
//     "timeServers": ["127.0.0.1:1123", "time.example.org"],
//     "timeServerTimeout": 1.5,
//     "attributionKey": "0123456789abcdefghijkl"
//   }
//
// Every entry is optional; an unknown entry or a value of the wrong kind is an
// error that names it. A server is "host", "host:port" or "[IPv6]:port"
// (port 123 when none is given). The timeout is in seconds, 0.1 to 10.
// The environment variable SWATHE_ATTRIBUTION_KEY, when set and not empty,
// takes the place of the file's key.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/Clock.hpp"

namespace swathe {

struct ServiceConfig {
  static constexpr const char* kFileName = "config.json";
  static constexpr size_t kMaxServers = 8;

  std::vector<TimeServer> timeServers;
  std::chrono::milliseconds timeServerTimeout{1500};
  std::string attributionKey;  // as written; may be empty or malformed

  // The configuration of this run (defaults until the boot loads the file).
  static ServiceConfig& Current();
};

// Reads the text of a configuration file into `out`. Returns an error message
// (naming the entry at fault) or nullopt; `out` is only filled on success.
std::optional<std::string> ParseServiceConfig(std::string_view text, ServiceConfig& out);
// One server entry; nullopt when it is not "host", "host:port" or "[v6]:port".
std::optional<TimeServer> ParseTimeServer(std::string_view text);

// Reads <dataDir>/config.json, then the key from the environment. A missing
// file leaves the defaults; an unreadable or bad one is an error message that
// names the file.
std::optional<std::string> LoadServiceConfig(const std::filesystem::path& dataDir,
                                             ServiceConfig& out);

// A developer key is exactly 22 ASCII letters and digits.
bool IsValidAttributionKey(std::string_view key);
// The first two and the last two characters around an ellipsis ("ab…yz");
// shorter keys show nothing of themselves. For logs and the event file, which
// never hold a whole key.
std::string MaskKey(std::string_view key);

}  // namespace swathe
