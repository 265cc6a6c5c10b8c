/*
 * Holds the one ad service in use and two implementations that answer requests without an ad
 * network. In both, a stored callback is the open request: Show stores it, and the closing call
 * moves it out, empties the slot and only then runs it. PlaceholderAds also needs Advance to bring
 * its countdown to zero before Finish succeeds.
 */
#include "platform/services/RewardedAds.hpp"

#include <utility>

namespace swathe {
namespace {
std::unique_ptr<RewardedAds>& MainSlot() {
  static std::unique_ptr<RewardedAds> ads;
  return ads;
}
}  // namespace

RewardedAds& RewardedAds::Main() {
  std::unique_ptr<RewardedAds>& slot = MainSlot();
  if (!slot) slot = std::make_unique<PlaceholderAds>();
  return *slot;
}

RewardedAds& RewardedAds::SetMain(std::unique_ptr<RewardedAds> ads) {
  MainSlot() = std::move(ads);
  return Main();
}

void PlaceholderAds::Show(const std::string& placement, Callback done) {
  // An empty callback could not mark the placeholder as showing, since showing() only tests
  // pending_.
  if (!done) return;
  if (showing()) {
    done(AdResult::Unavailable);
    return;
  }
  placement_ = placement;
  remaining_ = length_;
  pending_ = std::move(done);
}

void PlaceholderAds::Advance(float realSeconds) {
  if (!showing() || realSeconds <= 0) return;
  // With 5 seconds left, steps of 2 and 4 give 3, then -1, which is clamped to 0.
  remaining_ -= realSeconds;
  if (remaining_ < 0) remaining_ = 0;
}

bool PlaceholderAds::Finish() {
  if (!canFinish()) return false;
  Answer(AdResult::Finished);
  return true;
}

bool PlaceholderAds::Dismiss() {
  if (!showing()) return false;
  Answer(AdResult::Dismissed);
  return true;
}

void PlaceholderAds::Answer(AdResult result) {
  // Cleared before the call, so the answer may request the next ad.
  Callback done = std::move(pending_);
  // A moved-from std::function has an unspecified state, so it is emptied explicitly.
  pending_ = nullptr;
  placement_.clear();
  remaining_ = 0;
  done(result);
}

void RecordingAds::Show(const std::string& placement, Callback done) {
  requests.push_back(placement);
  if (!done) return;
  if (!ready || pending_) {
    done(AdResult::Unavailable);
    return;
  }
  pending_ = std::move(done);
}

bool RecordingAds::Answer(AdResult result) {
  if (!pending_) return false;
  Callback done = std::move(pending_);
  pending_ = nullptr;
  done(result);
  return true;
}

}  // namespace swathe
