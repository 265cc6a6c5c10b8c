// The fixture of the race tools' tests (recording, replaying, reporting and the
// runners that use them): headless options on a temporary data directory, and
// readers for the files and log lines a run leaves.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.hpp"
#include "platform/base/Log.hpp"
#include "platform/store/Store.hpp"
#include "support/TempDir.hpp"

namespace swathe {

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The game's own log lines of the last run (the capture holds them all).
inline std::vector<std::string> GameLog() {
  std::vector<std::string> out;
  for (const LogEntry& e : Log::Captured()) out.push_back(e.text);
  return out;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

inline std::vector<std::string> Warnings() {
  std::vector<std::string> out;
  for (const LogEntry& e : Log::Captured())
    if (e.level == LogLevel::Warning) out.push_back(e.text);
  return out;
}

class RaceToolsTest : public ::testing::Test {
 protected:
  Options Headless(const std::filesystem::path& data) {
    Options o;
    o.mode = RunMode::Headless;
    o.assetsDir = SWATHE_TEST_ASSETS;
    o.dataDir = data;
    return o;
  }
  void TearDown() override { Store::SetMain(nullptr); }
  test::TempDir dir;
};

}  // namespace swathe
