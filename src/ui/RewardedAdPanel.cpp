/*
 * Follows the placeholder ad frame by frame: while one is showing, Update moves its time on and
 * switches the cover, the countdown and the two buttons to match. The ad's state stays in the
 * service; the buttons only report a skip or a close to it. With any other ad service the cover
 * stays hidden and the buttons do nothing.
 */
#include "ui/RewardedAdPanel.hpp"

#include <cmath>
#include <string>

#include "platform/scene/Time.hpp"
#include "platform/services/RewardedAds.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {
namespace {

// The pointer form of the cast gives null for another kind of service, which the callers test for.
PlaceholderAds* Placeholder() { return dynamic_cast<PlaceholderAds*>(&RewardedAds::Main()); }

void SetActive(const Ref<GameObject>& object, bool on) {
  if (GameObject* g = object.Get()) g->SetActive(on);
}

}  // namespace

void RewardedAdPanel::Fields(FieldVisitor& v) {
  v("placeholder", placeholder);
  v("countdownLabel", countdownLabel);
  v("skipButton", skipButton);
  v("closeButton", closeButton);
}

void RewardedAdPanel::Update() {
  PlaceholderAds* ads = Placeholder();
  if (!ads || !ads->showing()) {
    SetActive(placeholder, false);
    return;
  }
  SetActive(placeholder, true);
  // Real time: an ad runs its length whatever the game's time scale is.
  ads->Advance(Time::unscaledDeltaTime());
  // Read after the time has moved on, so skip gives way to close in the very frame the countdown
  // ends.
  const bool done = ads->canFinish();
  SetActive(skipButton, !done);
  SetActive(closeButton, done);
  if (Label* l = countdownLabel.Get()) {
    // Rounds up: 4.2 seconds left reads 5, and 0.1 still reads 1, not 0.
    l->SetText(done ? std::string("Reward earned")
                    : "Reward in " + std::to_string(static_cast<int>(std::ceil(ads->remaining()))));
  }
}

void RewardedAdPanel::ButtonAdSkip() {
  if (PlaceholderAds* ads = Placeholder()) ads->Dismiss();
  // Hidden here at once, without waiting for the next Update to notice.
  SetActive(placeholder, false);
}

void RewardedAdPanel::ButtonAdClose() {
  PlaceholderAds* ads = Placeholder();
  // Close is only offered once the countdown is over; Finish refuses earlier.
  if (ads && ads->Finish()) SetActive(placeholder, false);
}

}  // namespace swathe
