/*
 * Checks the event log, which turns each call of a service into one JSON line. Append queues a
 * line, and Flush or the log's destructor gets it into the file, so the tests flush or close
 * before they read the file back. Each test has its own log and folder; the cases cover the line
 * format, switching off, rotation and lines that cannot be written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/services/EventLog.hpp"
#include "platform/services/ServiceSdks.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

// A half-written or malformed line makes parse() throw, which fails the calling test, so reading
// the file also checks that each line is whole.
std::vector<nlohmann::json> ReadLines(const std::filesystem::path& path) {
  std::vector<nlohmann::json> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

TEST(EventLog, OneJsonLinePerCall) {
  test::TempDir dir;
  EventLog log;
  log.Open(dir / "events.jsonl");
  log.Append("social", "initialize", "{}");
  log.Append("attribution", "setAppId", R"({"appId":"x.y"})");
  log.Flush();
  const auto lines = ReadLines(dir / "events.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["service"], "social");
  EXPECT_EQ(lines[0]["call"], "initialize");
  EXPECT_TRUE(lines[0]["args"].is_object());
  EXPECT_EQ(lines[1]["args"]["appId"], "x.y");
  const std::string time = lines[1]["time"];
  EXPECT_EQ(time.size(), 24u) << time;  // 2026-12-24T00:10:02.125Z
  EXPECT_EQ(time.back(), 'Z');
  std::ifstream in(dir / "events.jsonl");
  std::string first;
  std::getline(in, first);
  // Checked on the raw text, because the parsed object does not keep the order in which the keys
  // were written.
  EXPECT_EQ(first.rfind("{\"time\":", 0), 0u) << first;
  EXPECT_NE(first.find("\",\"service\":\"social\",\"call\":\"initialize\",\"args\":{}}"),
            std::string::npos)
      << first;
}

TEST(EventLog, SwitchedOffWritesNothing) {
  test::TempDir dir;
  EventLog log;
  log.SetEnabled(false);
  log.Open(dir / "events.jsonl");
  log.Append("social", "activateApp", "{}");
  log.Flush();
  // Opening creates no file while the log is off. The path is remembered, though, so the Append
  // after SetEnabled(true) writes there.
  EXPECT_FALSE(std::filesystem::exists(dir / "events.jsonl"));
  log.SetEnabled(true);
  log.Append("social", "activateApp", "{}");
  log.Flush();
  EXPECT_EQ(ReadLines(dir / "events.jsonl").size(), 1u);
  // Without a file, lines go nowhere.
  EventLog closed;
  closed.Append("social", "activateApp", "{}");
  closed.Flush();
}

TEST(EventLog, RotatesAtOneMegabyte) {
  test::TempDir dir;
  EventLog log;
  log.Open(dir / "events.jsonl");
  // Each finished line comes to about 1.1 KB, so 2100 of them make about 2.3 MB.
  const std::string big = R"({"pad":")" + std::string(1000, 'x') + "\"}";
  // A little over 2 MB in all: the file turned over twice, one old file kept.
  for (int i = 0; i < 2100; ++i) {
    log.Append("attribution", "reportEvent", big);
    if (i % 500 == 0) log.Flush();  // keep the queue short
  }
  log.Flush();
  const auto size = std::filesystem::file_size(dir / "events.jsonl");
  const auto old = std::filesystem::file_size(dir / "events.jsonl.1");
  EXPECT_LE(size, EventLog::kRotateBytes);
  EXPECT_LE(old, EventLog::kRotateBytes);
  // The file is turned over before a line that would not fit, so the old one ends less than a line
  // below the limit.
  EXPECT_GT(old, EventLog::kRotateBytes - 2000);
  EXPECT_FALSE(std::filesystem::exists(dir / "events.jsonl.2"));
  EXPECT_EQ(log.dropped(), 0u);
  for (const auto& line : ReadLines(dir / "events.jsonl.1")) ASSERT_EQ(line["call"], "reportEvent");
}

TEST(EventLog, CloseWritesWhatIsQueued) {
  test::TempDir dir;
  {
    EventLog log;
    log.Open(dir / "events.jsonl");
    for (int i = 0; i < 100; ++i) log.Append("social", "activateApp", "{}");
  }
  // No Flush was called: the log's destructor has to write out the queue.
  EXPECT_EQ(ReadLines(dir / "events.jsonl").size(), 100u);
}

TEST(EventLog, AnUnwritableFileCountsItsLinesAsDropped) {
  test::TempDir dir;
  EventLog log;
  log.Open(dir / "missing-folder" / "events.jsonl");
  log.Append("social", "activateApp", "{}");
  log.Flush();
  // The log does not create the missing folder. The loss shows in the count once Flush has waited
  // for the attempt.
  EXPECT_EQ(log.dropped(), 1u);
}

}  // namespace
}  // namespace swathe
