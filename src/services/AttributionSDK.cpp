/*
 * Passes install-attribution calls on to the shared InstallAttribution service and logs the
 * replies. Init configures and starts that service, then makes sure a callback object exists;
 * purchases and custom events go straight to the service without checking that Init has run. The
 * reply handlers only write to the log, so no result is kept here.
 */
#include "services/AttributionSDK.hpp"

#include <charconv>

#include "platform/base/Log.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/services/ServiceConfig.hpp"
#include "platform/services/ServiceSdks.hpp"

namespace swathe {

AttributionSDK* AttributionSDK::Instance = nullptr;

void AttributionSDK::Awake() { Instance = this; }

void AttributionSDK::OnDestroy() {
  // With two instances, the later Awake takes over Instance, so destroying the earlier one must
  // leave it alone.
  if (Instance == this) Instance = nullptr;
}

void AttributionSDK::Init() {
  const std::string& key = ServiceConfig::Current().attributionKey;
  InstallAttribution& attribution = InstallAttribution::Main();
  attribution.SetDeveloperKey(key);
  attribution.SetAppId(kAppId);
  attribution.Start(key, AttributionCallbacks::kClassName);
  // Start was given only the object's name. A repeated Init starts the service again but reuses
  // the existing child object instead of adding a second one.
  if (!attributionCallbacks) {
    GameObject* object = scene().CreateObject(AttributionCallbacks::kClassName, gameObject());
    attributionCallbacks = object->AddComponent<AttributionCallbacks>();
  }
}

std::string AttributionSDK::FormatAmount(double value) {
  char buf[32];
  // to_chars ignores the locale, so the decimal separator is a point, and it writes no terminator,
  // hence the string built from buf to end. It picks the shorter notation: 100000 becomes "1e+05".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

void AttributionSDK::ChargeAnalytics(const std::string& /*orderId*/, const std::string& iapId,
                                     double currencyAmount, const std::string& currencyType) {
  // Quantity is fixed at one, so a 4.99 purchase reports revenue "4.99" and quantity "1".
  InstallAttribution::Main().ReportEvent("af_purchase",
                                         {{"af_currency", currencyType},
                                          {"af_revenue", FormatAmount(currencyAmount)},
                                          {"af_quantity", "1"},
                                          {"af_iapid", iapId}});
}

void AttributionSDK::CustomEvent(const std::string& eventId,
                                 const std::map<std::string, std::string>& eventString) {
  InstallAttribution::Main().ReportEvent(eventId, eventString);
}

void AttributionSDK::didReceiveConversionData(const std::string& conversionData) {
  Log::Info(std::string(AttributionCallbacks::kClassName) +
            ":: got conversion data = " + Log::Printable(conversionData));
}

void AttributionSDK::didReceiveConversionDataWithError(const std::string& error) {
  Log::Info(std::string(AttributionCallbacks::kClassName) +
            ":: got conversion data error = " + Log::Printable(error));
}

void AttributionSDK::onAppOpenAttribution(const std::string& validateResult) {
  Log::Info(std::string(AttributionCallbacks::kClassName) +
            ":: got onAppOpenAttribution  = " + Log::Printable(validateResult));
}

void AttributionSDK::onAppOpenAttributionFailure(const std::string& error) {
  Log::Info(std::string(AttributionCallbacks::kClassName) +
            ":: got onAppOpenAttributionFailure error = " + Log::Printable(error));
}

}  // namespace swathe
