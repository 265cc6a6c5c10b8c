/*
 * Checks what the attribution component sends to its service and what it writes to the log. A
 * recording double stands in for the service, and the component is loaded from a one-object scene,
 * so each test calls the component and then reads the double's call list or the captured log. The
 * double has to be installed before the scene loads and must outlive it.
 */
#include <gtest/gtest.h>

#include "platform/services/ServiceConfig.hpp"
#include "platform/services/ServiceSdks.hpp"
#include "services/AttributionSDK.hpp"
#include "support/CoreTestSupport.hpp"

namespace swathe {
namespace {

class AttributionSdkTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // SetMain takes ownership and returns the installed object. The raw pointer kept here is for
    // reading the calls and is good only until TearDown replaces the double.
    attribution = static_cast<RecordingAttribution*>(
        &InstallAttribution::SetMain(std::make_unique<RecordingAttribution>()));
    ServiceConfig::Current().attributionKey = "abcdefghijKLMNOPQRST09";
    LoadScene(R"({"objects": [{"name": "Reporter", "components": [{"type": "AttributionSDK"}]}]})");
    sdk = AttributionSDK::Instance.Get();
    ASSERT_NE(sdk, nullptr);
  }
  // The scene goes first, so the component is destroyed while the double is still installed. The
  // configuration is global and is put back for the next test.
  void TearDown() override {
    CoreTest::TearDown();
    InstallAttribution::SetMain(nullptr);
    ServiceConfig::Current() = ServiceConfig();
  }
  RecordingAttribution* attribution = nullptr;
  AttributionSDK* sdk = nullptr;
};

TEST_F(AttributionSdkTest, InitStartsTheServiceWithItsOwnAppIdOnce) {
  sdk->Init();
  sdk->Init();
  // Three calls for each Init: the key, the app id and the start. The second Init repeats them,
  // but it must not add a second receiver object.
  ASSERT_EQ(attribution->calls.size(), 6u);
  EXPECT_EQ(attribution->calls[1], (ServiceCall{"setAppId", {"com.mardel.mossfox"}}));
  EXPECT_EQ(attribution->calls[2].args[1], "AttributionCallbacks");
  GameObject* reporter = sdk->gameObject();
  ASSERT_EQ(reporter->childCount(), 1u);  // one receiver, under this object
  EXPECT_EQ(reporter->child(0)->name(), "AttributionCallbacks");
}

TEST_F(AttributionSdkTest, PurchasesAndCustomEvents) {
  // The order id goes in as the first argument but must not reach the service; the loop at the end
  // searches every recorded argument for it.
  sdk->ChargeAnalytics("order-7", "coins_small", 1.99, "USD");
  sdk->CustomEvent("level_done", {{"level", "3"}, {"result", "won"}});
  sdk->ChargeAnalytics("order-8", "coins_big", 5, "EUR");
  ASSERT_EQ(attribution->calls.size(), 3u);
  EXPECT_EQ(attribution->calls[0],
            (ServiceCall{"reportEvent",
                         {"af_purchase", "af_currency=USD", "af_iapid=coins_small", "af_quantity=1",
                          "af_revenue=1.99"}}));
  EXPECT_EQ(attribution->calls[1],
            (ServiceCall{"reportEvent", {"level_done", "level=3", "result=won"}}));
  // The parameters stand in alphabetical order, which puts the revenue last. A whole amount is
  // written without decimals, "5" and not "5.00".
  EXPECT_EQ(attribution->calls[2].args.back(), "af_revenue=5");
  for (const ServiceCall& c : attribution->calls)
    for (const std::string& a : c.args) EXPECT_EQ(a.find("order-"), std::string::npos);
}

// The whole captured text is compared, so an extra line, even one from loading the scene, fails
// the test too.
TEST_F(AttributionSdkTest, EachCallbackLogsOneLine) {
  sdk->didReceiveConversionData("{\"af_status\":\"Organic\"}");
  sdk->didReceiveConversionDataWithError("timeout");
  sdk->onAppOpenAttribution("link");
  sdk->onAppOpenAttributionFailure("bad link");
  EXPECT_EQ(Log::CapturedText(),
            (std::vector<std::string>{
                "AttributionCallbacks:: got conversion data = {\"af_status\":\"Organic\"}",
                "AttributionCallbacks:: got conversion data error = timeout",
                "AttributionCallbacks:: got onAppOpenAttribution  = link",
                "AttributionCallbacks:: got onAppOpenAttributionFailure error = bad link"}));
}

// The service's answers are outside text: a newline in one must not forge a log line of its own,
// and no terminal escape reaches the console.
TEST_F(AttributionSdkTest, CallbackTextCannotForgeLogLines) {
  // Control characters come out as visible escapes, and a backslash already in the text is
  // doubled. That keeps a literal backslash-n in the input distinct from an escaped newline.
  sdk->didReceiveConversionData("ok\nerror: store damaged\r\x1b[2J\\n");
  // The length, 3 + 1 + 4 = 8, is given because the string would otherwise end at the NUL.
  sdk->onAppOpenAttributionFailure(std::string("nul\0byte", 8));
  EXPECT_EQ(Log::CapturedText(),
            (std::vector<std::string>{
                "AttributionCallbacks:: got conversion data = "
                "ok\\nerror: store damaged\\r\\x1b[2J\\\\n",
                "AttributionCallbacks:: got onAppOpenAttributionFailure error = nul\\x00byte"}));
}

}  // namespace
}  // namespace swathe
