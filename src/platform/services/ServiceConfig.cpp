/*
 * Turns the configuration file and one environment variable into a ServiceConfig.
 * LoadServiceConfig checks the file's size, reads it whole and hands the text to
 * ParseServiceConfig, which checks each entry and passes server texts to ParseTimeServer. Both
 * loaders fill a local configuration and move it to the caller's only at the end, so after an
 * error the caller's values are untouched. Neither writes to Current() by itself.
 */
#include "platform/services/ServiceConfig.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace swathe {
namespace {

// Checked before the file is read into memory; a file of exactly 65536 bytes still passes.
constexpr size_t kMaxFileBytes = 64 * 1024;

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Letters, digits, '.', '-' and '_' (names), ':' only inside brackets (IPv6).
bool PlainHost(std::string_view s) {
  // 253 characters is the longest DNS name in text form. Only length and characters are checked,
  // so dotted IPv4 addresses pass as well.
  if (s.empty() || s.size() > 253) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool Ipv6Literal(std::string_view s) {
  if (s.empty() || s.size() > 45) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') ||
                    c == ':' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<TimeServer> ParseTimeServer(std::string_view text) {
  TimeServer server;
  std::string_view host = text, port;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // For "[::1]:1123" the bracket closes at index 4, so the host is "::1", the rest ":1123" and
    // the port "1123".
    host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      // Refused here because further down an empty port means that none was given, which leaves
      // the default in place.
      if (port.empty()) return std::nullopt;
    }
    if (!Ipv6Literal(host)) return std::nullopt;
  } else {
    // The first colon splits, so an IPv6 address without brackets fails: "fe80::1" gives the port
    // ":1", which is not all digits.
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
      host = text.substr(0, colon);
      port = text.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    }
    if (!PlainHost(host)) return std::nullopt;
  }
  if (!port.empty()) {
    // At most five digits keeps atoi well inside int: 99999 converts and is then refused by the
    // range check.
    if (!AllDigits(port) || port.size() > 5) return std::nullopt;
    const int p = std::atoi(std::string(port).c_str());
    if (p < 1 || p > 65535) return std::nullopt;
    server.port = static_cast<uint16_t>(p);
  }
  server.host = std::string(host);
  return server;
}

std::optional<std::string> ParseServiceConfig(std::string_view text, ServiceConfig& out) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    // Syntax errors and numbers beyond what a double holds alike.
    return std::string("not valid JSON (") + e.what() + ")";
  }
  if (!doc.is_object()) return std::string("the file must hold one JSON object");
  ServiceConfig config;
  // The library's default object type keeps its keys sorted, so with several bad entries the
  // alphabetically first one is reported, not the first in the file.
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& key = it.key();
    const nlohmann::json& value = it.value();
    if (key == "timeServers") {
      if (!value.is_array()) return std::string("\"timeServers\" must be a list of texts");
      if (value.size() > ServiceConfig::kMaxServers)
        return "\"timeServers\" names more than " + std::to_string(ServiceConfig::kMaxServers) +
               " servers";
      for (size_t i = 0; i < value.size(); ++i) {
        const std::string where = "\"timeServers\"[" + std::to_string(i) + "]";
        if (!value[i].is_string()) return where + " must be a text";
        auto server = ParseTimeServer(value[i].get_ref<const std::string&>());
        if (!server) return where + " is not \"host\", \"host:port\" or \"[IPv6]:port\"";
        config.timeServers.push_back(std::move(*server));
      }
    } else if (key == "timeServerTimeout") {
      if (!value.is_number()) return std::string("\"timeServerTimeout\" must be a number");
      const double seconds = value.get<double>();
      if (!std::isfinite(seconds) || seconds < 0.1 || seconds > 10)
        return std::string("\"timeServerTimeout\" must be 0.1 to 10 seconds");
      // Rounded to the nearest millisecond: 0.2506 seconds becomes 251 ms.
      config.timeServerTimeout = std::chrono::milliseconds(std::llround(seconds * 1000));
    } else if (key == "attributionKey") {
      if (!value.is_string()) return std::string("\"attributionKey\" must be a text");
      // Taken without a check of its form; IsValidAttributionKey is a separate step for the user
      // of the key.
      config.attributionKey = value.get<std::string>();
    } else {
      return "unknown entry \"" + key + "\"";
    }
  }
  out = std::move(config);
  return std::nullopt;
}

std::optional<std::string> LoadServiceConfig(const std::filesystem::path& dataDir,
                                             ServiceConfig& out) {
  ServiceConfig config;
  const std::filesystem::path path = dataDir / ServiceConfig::kFileName;
  std::error_code ec;
  // A missing file gives false with `ec` clear and keeps the defaults; false with `ec` set means
  // the lookup itself failed, which is reported below.
  if (std::filesystem::exists(path, ec)) {
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return path.string() + ": cannot be read (" + ec.message() + ")";
    if (size > kMaxFileBytes)
      return path.string() + ": larger than " + std::to_string(kMaxFileBytes / 1024) + " KiB";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Catches a file that exists but could not be opened. An empty file gets past this and is
    // refused by the JSON parser.
    if (!in.good() && !in.eof()) return path.string() + ": cannot be read";
    if (auto bad = ParseServiceConfig(text.str(), config)) return path.string() + ": " + *bad;
  } else if (ec) {
    return path.string() + ": cannot be read (" + ec.message() + ")";
  }
  // Runs after the file so that it wins, and also when there is no file. An empty variable does
  // not erase the file's key.
  if (const char* env = std::getenv("SWATHE_ATTRIBUTION_KEY"); env && *env)
    config.attributionKey = env;
  out = std::move(config);
  return std::nullopt;
}

ServiceConfig& ServiceConfig::Current() {
  static ServiceConfig config;
  return config;
}

bool IsValidAttributionKey(std::string_view key) {
  if (key.size() != 22) return false;
  for (char c : key) {
    // Spelled-out ranges keep the locale from admitting other letters.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

std::string MaskKey(std::string_view key) {
  // Two characters at each end still leave 18 hidden in a good key; a key
  // too short for that shows none.
  if (key.size() < 8) return "…";
  // "abcdefgh" becomes "ab…gh".
  return std::string(key.substr(0, 2)) + "…" + std::string(key.substr(key.size() - 2));
}

}  // namespace swathe
