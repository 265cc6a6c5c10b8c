// The ad service on its own: only a placeholder sat out to its end reports
// Finished, and every request gets exactly one answer.
#include <gtest/gtest.h>

#include <vector>

#include "platform/services/RewardedAds.hpp"

namespace swathe {
namespace {

TEST(PlaceholderAds, OnlyAPlaceholderSatOutToItsEndIsFinished) {
  PlaceholderAds ads(2.0f);
  std::vector<AdResult> answers;
  ads.Show("003", [&](AdResult r) { answers.push_back(r); });
  ASSERT_TRUE(ads.showing());
  EXPECT_EQ(ads.placement(), "003");
  EXPECT_FALSE(ads.IsReady());

  ads.Advance(1.5f);
  EXPECT_FALSE(ads.Finish()) << "closing before the countdown is over earns nothing";
  EXPECT_TRUE(answers.empty());
  // 1.5 + 0.5 is exactly 2.0 in binary floating point, so the countdown stands right on its limit,
  // and that already counts as sat out.
  ads.Advance(0.5f);
  EXPECT_TRUE(ads.canFinish());
  EXPECT_TRUE(ads.Finish());
  ASSERT_EQ(answers, std::vector<AdResult>{AdResult::Finished});
  EXPECT_FALSE(ads.showing());
  EXPECT_FALSE(ads.Finish()) << "one answer per request";
  EXPECT_FALSE(ads.Dismiss());
  EXPECT_EQ(answers.size(), 1u);
}

TEST(PlaceholderAds, SkippingAnswersDismissedAtAnyPoint) {
  // At the start, during and after the 2 s countdown. With 5 s watched the ad could have been
  // finished, yet Dismiss() still answers Dismissed.
  for (float watched : {0.0f, 1.0f, 5.0f}) {
    PlaceholderAds ads(2.0f);
    std::vector<AdResult> answers;
    ads.Show("002", [&](AdResult r) { answers.push_back(r); });
    ads.Advance(watched);
    EXPECT_TRUE(ads.Dismiss());
    EXPECT_EQ(answers, std::vector<AdResult>{AdResult::Dismissed}) << "after " << watched << " s";
    EXPECT_TRUE(ads.IsReady());
  }
}

TEST(PlaceholderAds, ASecondRequestWhileOneIsUpIsUnavailableAndLeavesTheFirst) {
  PlaceholderAds ads(1.0f);
  std::vector<AdResult> first, second;
  ads.Show("002", [&](AdResult r) { first.push_back(r); });
  ads.Show("003", [&](AdResult r) { second.push_back(r); });
  // The refused request gets its answer from within Show(), without waiting for the first ad to
  // end.
  EXPECT_EQ(second, std::vector<AdResult>{AdResult::Unavailable});
  EXPECT_EQ(ads.placement(), "002");
  ads.Advance(1.0f);
  EXPECT_TRUE(ads.Finish());
  EXPECT_EQ(first, std::vector<AdResult>{AdResult::Finished});
}

TEST(PlaceholderAds, AnAnswerMayAskForTheNextAd) {
  PlaceholderAds ads(0.5f);
  int answers = 0;
  // This callback calls Show() from inside Finish(), so the finished request has to be cleared
  // before the callback runs. Otherwise "003" would be refused as a second request, or wiped when
  // Finish() goes on.
  ads.Show("002", [&](AdResult) {
    ++answers;
    ads.Show("003", [&](AdResult) { ++answers; });
  });
  ads.Advance(1);
  ASSERT_TRUE(ads.Finish());
  EXPECT_TRUE(ads.showing());
  EXPECT_EQ(ads.placement(), "003");
  EXPECT_TRUE(ads.Dismiss());
  EXPECT_EQ(answers, 2);
}

TEST(RecordingAds, KeepsRequestsAndAnswersWhenTold) {
  RecordingAds ads;
  std::vector<AdResult> answers;
  ads.Show("004", [&](AdResult r) { answers.push_back(r); });
  EXPECT_TRUE(ads.pending());
  EXPECT_TRUE(answers.empty());
  // The first Answer() uses up the pending request, so the second finds nobody to answer and
  // returns false.
  EXPECT_TRUE(ads.Answer(AdResult::Dismissed));
  EXPECT_FALSE(ads.Answer(AdResult::Finished));
  // When not ready, Show() still records the request but answers Unavailable at once, without an
  // Answer() call.
  ads.ready = false;
  ads.Show("005", [&](AdResult r) { answers.push_back(r); });
  EXPECT_EQ(ads.requests, (std::vector<std::string>{"004", "005"}));
  EXPECT_EQ(answers, (std::vector<AdResult>{AdResult::Dismissed, AdResult::Unavailable}));
}

}  // namespace
}  // namespace swathe
