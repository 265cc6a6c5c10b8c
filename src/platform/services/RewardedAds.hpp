// Rewarded advertisements. The game asks for one ad for a placement (an id of
// its own) and gets exactly one answer: the player watched it to the end, closed
// it early, or there was nothing to show. Only a finished ad earns the reward.
//
// There is no ad network on the desktop: `PlaceholderAds` stands in with a
// short placeholder that counts down `length` seconds of real time. Something
// on screen has to present it (the game's ad overlay polls `showing()`), let
// the player skip it (Dismiss) and, once the countdown is over, close it
// (Finish). Tests use `RecordingAds`, which keeps the requests and answers
// them when the test says so.
//
// Answers are delivered on the main thread, from inside Finish/Dismiss or the
// double's Answer; only Unavailable comes back from inside Show.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace swathe {

enum class AdResult { Finished, Dismissed, Unavailable };

class RewardedAds {
 public:
  using Callback = std::function<void(AdResult)>;
  virtual ~RewardedAds() = default;

  // True when a request now would show an ad.
  virtual bool IsReady() const = 0;
  // Requests one ad. `done` is called exactly once: later for a shown ad, at
  // once (before Show returns) with Unavailable.
  virtual void Show(const std::string& placement, Callback done) = 0;

  // The service the game uses; a PlaceholderAds until something else is set.
  static RewardedAds& Main();
  // Replaces it (null: back to a fresh placeholder). Returns the new one.
  static RewardedAds& SetMain(std::unique_ptr<RewardedAds> ads);
};

class PlaceholderAds : public RewardedAds {
 public:
  explicit PlaceholderAds(float lengthSeconds = 5) : length_(lengthSeconds) {}

  bool IsReady() const override { return !showing(); }
  // While one placeholder is up a second request answers Unavailable.
  void Show(const std::string& placement, Callback done) override;

  bool showing() const { return static_cast<bool>(pending_); }
  const std::string& placement() const { return placement_; }
  float length() const { return length_; }
  // Seconds left before the player may close it with the reward.
  float remaining() const { return remaining_; }
  bool canFinish() const { return showing() && remaining_ <= 0; }

  // Counts the placeholder down by `realSeconds`.
  void Advance(float realSeconds);
  // The player closes a placeholder that has run out: Finished. Before the
  // countdown is over this does nothing (false), so no reward is given early.
  bool Finish();
  // The player skips: Dismissed, whatever the countdown says.
  bool Dismiss();

 private:
  void Answer(AdResult result);
  float length_;
  float remaining_ = 0;
  std::string placement_;
  Callback pending_;
};

class RecordingAds : public RewardedAds {
 public:
  bool ready = true;
  std::vector<std::string> requests;  // placements, in order

  bool IsReady() const override { return ready; }
  void Show(const std::string& placement, Callback done) override;
  bool pending() const { return static_cast<bool>(pending_); }
  // Answers the open request; false when there is none.
  bool Answer(AdResult result);

 private:
  Callback pending_;
};

}  // namespace swathe
