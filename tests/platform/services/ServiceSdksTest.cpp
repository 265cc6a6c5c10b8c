/*
 * Checks the local social and attribution services, which write their calls to the process-wide
 * event log, and the recording ones, which keep calls in memory. The fixture points that log at a
 * file in a fresh folder; a test makes its calls, then Lines() flushes the log and parses the file
 * back. The callback given to Initialize() is held until Poll() or FinishInitialize() runs it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/services/EventLog.hpp"
#include "platform/services/ServiceSdks.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

class LocalServices : public ::testing::Test {
 protected:
  void SetUp() override { EventLog::Main().Open(dir / "events.jsonl"); }
  // Closes the file before the member dir is destroyed, and leaves the shared log switched on for
  // later tests.
  void TearDown() override {
    EventLog::Main().Close();
    EventLog::Main().SetEnabled(true);
  }
  std::vector<nlohmann::json> Lines() {
    // Append only queues, so without this flush the file could lack the latest calls.
    EventLog::Main().Flush();
    std::vector<nlohmann::json> out;
    std::ifstream in(dir / "events.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  test::TempDir dir;
};

TEST_F(LocalServices, SocialInitialisesOnTheNextPoll) {
  LocalSocialNetwork social;
  int done = 0;
  EXPECT_FALSE(social.IsInitialized());
  social.Initialize([&] { ++done; });
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(social.IsInitialized());
  social.Poll();
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(social.IsInitialized());
  social.Poll();
  EXPECT_EQ(done, 1);  // once
  social.ActivateApp();
  const auto lines = Lines();
  // Three isInitialized queries, one initialize and one activateApp. Poll() itself writes no line.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0]["call"], "isInitialized");
  EXPECT_EQ(lines[0]["args"]["result"], false);
  EXPECT_EQ(lines[1]["call"], "initialize");
  EXPECT_EQ(lines[2]["args"]["result"], false);
  EXPECT_EQ(lines[3]["args"]["result"], true);
  EXPECT_EQ(lines[4]["call"], "activateApp");
  for (const auto& l : lines) EXPECT_EQ(l["service"], "social");
}

TEST_F(LocalServices, AttributionNeverWritesTheWholeKey) {
  LocalAttribution attribution;
  const std::string key = "k1SECRETSECRETSECRETz9";
  attribution.SetDeveloperKey(key);
  attribution.SetAppId("com.example.app");
  attribution.Start(key, "Receiver");
  attribution.ReportEvent("af_purchase", {{"af_quantity", "1"}, {"af_iapid", "pack"}});
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["call"], "setDeveloperKey");
  EXPECT_EQ(lines[0]["args"]["key"], "k1…z9");
  EXPECT_EQ(lines[1]["args"]["appId"], "com.example.app");
  EXPECT_EQ(lines[2]["args"]["key"], "k1…z9");
  EXPECT_EQ(lines[2]["args"]["callbackObject"], "Receiver");
  EXPECT_EQ(lines[3]["args"]["name"], "af_purchase");
  EXPECT_EQ(lines[3]["args"]["values"]["af_iapid"], "pack");
  // Searches the raw file, so the middle of the key is caught in any field, including those not
  // checked above.
  std::ifstream in(dir / "events.jsonl");
  const std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all.find("SECRET"), std::string::npos);
}

TEST_F(LocalServices, OffAttributionAndTheDefaultsWriteNothingOfAttribution) {
  // Null puts back the default attribution, which accepts calls and writes nothing.
  InstallAttribution::SetMain(nullptr);
  InstallAttribution::Main().SetDeveloperKey("abcdefghijKLMNOPQRST09");
  InstallAttribution::Main().ReportEvent("x", {});
  EXPECT_TRUE(Lines().empty());
}

TEST(RecordingServices, KeepCallsAndFinishWhenTold) {
  RecordingSocialNetwork social;
  int done = 0;
  social.Initialize([&] { ++done; });
  social.Initialize([&] { ++done; });
  EXPECT_EQ(social.Count("initialize"), 2u);
  social.FinishInitialize();
  // A single FinishInitialize() runs both waiting callbacks.
  EXPECT_EQ(done, 2);
  EXPECT_TRUE(social.IsInitialized());
  RecordingAttribution attribution;
  attribution.ReportEvent("e", {{"b", "2"}, {"a", "1"}});
  ASSERT_EQ(attribution.calls.size(), 1u);
  // The values are flattened to name=value in key order: b then a went in, a then b comes out.
  EXPECT_EQ(attribution.calls[0], (ServiceCall{"reportEvent", {"e", "a=1", "b=2"}}));
}

}  // namespace
}  // namespace swathe
