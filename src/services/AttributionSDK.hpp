// AttributionSDK: reports purchases and custom events to the install-
// attribution service, can start that service itself, and logs the
// attribution callbacks the service delivers to its callback object.
#pragma once

#include <map>
#include <string>

#include "platform/scene/Component.hpp"
#include "platform/scene/ManagerRef.hpp"
#include "platform/services/ServiceSdks.hpp"

namespace swathe {

class AttributionSDK : public Component {
 public:
  static constexpr const char* kAppId = "com.mardel.mossfox";
  static ManagerRef<AttributionSDK> Instance;

  void Awake() override;

  void Init();
  // `orderId` stays here: the service is not told it.
  void ChargeAnalytics(const std::string& orderId, const std::string& iapId, double currencyAmount,
                       const std::string& currencyType);
  void CustomEvent(const std::string& eventId,
                   const std::map<std::string, std::string>& eventString);

  // Delivered by the service, by name, to the components of its callback object.
  void didReceiveConversionData(const std::string& conversionData);
  void didReceiveConversionDataWithError(const std::string& error);
  void onAppOpenAttribution(const std::string& validateResult);
  void onAppOpenAttributionFailure(const std::string& error);

  // The shortest decimal text that reads back as `value` ("1.99", "5").
  static std::string FormatAmount(double value);

 private:
  Ref<AttributionCallbacks> attributionCallbacks;
};

}  // namespace swathe
