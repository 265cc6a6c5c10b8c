/*
 * Checks how the services' settings are read from JSON text, from config.json in a folder and from
 * an environment variable, and how the attribution key is validated and masked. Both readers
 * return an optional error text, so a false result means success. The environment belongs to the
 * whole process, so the test that uses it unsets the variable at its start and after use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/services/ServiceConfig.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

TEST(ServiceConfig, ReadsEveryEntry) {
  ServiceConfig c;
  ASSERT_FALSE(
      ParseServiceConfig(R"({"timeServers": ["127.0.0.1:1123", "time.example.org", "[::1]:9"],
                                      "timeServerTimeout": 0.25,
                                      "attributionKey": "abcdefghij0123456789yz"})",
                         c));
  ASSERT_EQ(c.timeServers.size(), 3u);
  EXPECT_EQ(c.timeServers[0].host, "127.0.0.1");
  EXPECT_EQ(c.timeServers[0].port, 1123);
  EXPECT_EQ(c.timeServers[1].host, "time.example.org");
  // No port was given, so NTP's standard port applies.
  EXPECT_EQ(c.timeServers[1].port, 123);
  // The brackets keep the colons of an IPv6 address apart from the port, and are dropped from the
  // host.
  EXPECT_EQ(c.timeServers[2].host, "::1");
  EXPECT_EQ(c.timeServers[2].port, 9);
  // 0.25 s in the text is held as 250 ms.
  EXPECT_EQ(c.timeServerTimeout.count(), 250);
  EXPECT_EQ(c.attributionKey, "abcdefghij0123456789yz");
  ServiceConfig empty;
  ASSERT_FALSE(ParseServiceConfig("{}", empty));
  EXPECT_TRUE(empty.timeServers.empty());
}

TEST(ServiceConfig, BadEntriesAreNamed) {
  // Each text comes with a piece of the message it has to produce. Ports 0 and 65536 lie just
  // outside 1 to 65535, and nine servers are one over the limit.
  const std::pair<const char*, const char*> cases[] = {
      {"", "not valid JSON"},
      {"[1]", "one JSON object"},
      {R"({"timeserver": []})", "unknown entry \"timeserver\""},
      {R"({"timeServers": "a"})", "must be a list"},
      {R"({"timeServers": [5]})", "\"timeServers\"[0] must be a text"},
      {R"({"timeServers": ["ok", "a b"]})", "\"timeServers\"[1] is not"},
      {R"({"timeServers": ["host:0"]})", "[0] is not"},
      {R"({"timeServers": ["host:65536"]})", "[0] is not"},
      {R"({"timeServers": ["host:"]})", "[0] is not"},
      {R"({"timeServers": ["[::1"]})", "[0] is not"},
      {R"({"timeServers": ["a;rm -rf"]})", "[0] is not"},
      {R"({"timeServers": ["a","a","a","a","a","a","a","a","a"]})", "more than 8"},
      {R"({"timeServerTimeout": 60})", "0.1 to 10"},
      {R"({"timeServerTimeout": "1"})", "must be a number"},
      {R"({"attributionKey": 7})", "must be a text"},
  };
  for (const auto& [text, part] : cases) {
    ServiceConfig c;
    c.attributionKey = "kept";
    auto error = ParseServiceConfig(text, c);
    ASSERT_TRUE(error) << text;
    EXPECT_NE(error->find(part), std::string::npos) << text << " -> " << *error;
    EXPECT_EQ(c.attributionKey, "kept");  // untouched on failure
  }
}

TEST(ServiceConfig, FileAndEnvironment) {
  test::TempDir dir;
  unsetenv("SWATHE_ATTRIBUTION_KEY");
  ServiceConfig c;
  EXPECT_FALSE(LoadServiceConfig(dir.path(), c));  // no file: defaults
  EXPECT_TRUE(c.timeServers.empty());
  EXPECT_EQ(c.attributionKey, "");

  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the load.
  std::ofstream(dir / "config.json") << R"({"attributionKey": "fromthefile0123456789a"})";
  ASSERT_FALSE(LoadServiceConfig(dir.path(), c));
  EXPECT_EQ(c.attributionKey, "fromthefile0123456789a");
  setenv("SWATHE_ATTRIBUTION_KEY", "fromtheenvironment1234", 1);
  // The file still holds its own key; the environment wins over it.
  ASSERT_FALSE(LoadServiceConfig(dir.path(), c));
  EXPECT_EQ(c.attributionKey, "fromtheenvironment1234");
  unsetenv("SWATHE_ATTRIBUTION_KEY");

  std::ofstream(dir / "config.json") << R"({"attributionKey": )";
  auto error = LoadServiceConfig(dir.path(), c);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("config.json"), std::string::npos) << *error;
}

TEST(AttributionKey, CheckedAndMasked) {
  EXPECT_TRUE(IsValidAttributionKey("abcdefghijKLMNOPQRST09"));
  // A key is 22 ASCII letters and digits. These have 0, 21 and 23 characters, then a hyphen, then
  // a letter outside ASCII.
  for (const char* bad : {"", "abcdefghijKLMNOPQRST0", "abcdefghijKLMNOPQRST09x",
                          "abcdefghijKLMNOPQRST0-", "abcdefghijKLMNOPQRST0é"})
    EXPECT_FALSE(IsValidAttributionKey(bad)) << bad;
  EXPECT_EQ(MaskKey("abcdefghijKLMNOPQRSTyz"), "ab…yz");
  // Two characters from each end would give away four of these five, so just the mark is left.
  EXPECT_EQ(MaskKey("short"), "…");
}

}  // namespace
}  // namespace swathe
