// Track codes over whole races of the game's own data: a code lays the same
// segments, pads and crops whatever the player, the opponents or the frame
// rate do, another code lays another track, and the end panel's race-again
// button (and the pause menu's restart) runs the same track straight away.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/App.hpp"
#include "app/Bot.hpp"
#include "core/GameManager.hpp"
#include "platform/input/Input.hpp"
#include "platform/render/MeshRenderer.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UiSystem.hpp"
#include "platform/ui/Widgets.hpp"
#include "support/TempDir.hpp"
#include "track/PlaneManager.hpp"
#include "track/SideObjectManager.hpp"
#include "track/TrackCode.hpp"
#include "track/WorldGrass.hpp"
#include "track/WorldPlane.hpp"
#include "ui/EndPanel.hpp"
#include "ui/PausePanel.hpp"

namespace swathe {
namespace {

// One laid segment as the player meets it: its template, where it lies, its
// switched-on pads and each crop row's crops (look and turn).
struct SegmentPrint {
  std::string name;
  int z = 0;
  std::vector<int> pads;
  std::vector<std::string> rows;
  bool operator==(const SegmentPrint&) const = default;
};

std::ostream& operator<<(std::ostream& os, const SegmentPrint& s) {
  os << s.name << "@" << s.z << " pads";
  for (int p : s.pads) os << " " << p;
  return os << ", " << s.rows.size() << " rows";
}

SegmentPrint Print(const WorldPlane& plane) {
  SegmentPrint s;
  s.name = plane.gameObject()->name();
  s.z = static_cast<int>(std::lround(plane.transform().localPosition().z));
  s.pads = plane.numList;
  for (const Ref<WorldGrassLine>& r : plane.rows()) {
    const WorldGrassLine* row = r.Get();
    if (!row) continue;
    std::string crops = std::to_string(std::lround(row->transform().position().z * 100)) + ":";
    for (WorldGrass* crop : row->gameObject()->GetComponentsInChildren<WorldGrass>(true)) {
      const MeshRenderer* body = crop->grassBody.Get();
      if (!body) continue;
      crops += body->mesh + "/" +
               std::to_string(std::lround(ToEulerDegrees(body->transform().localRotation()).y)) +
               " ";
    }
    s.rows.push_back(crops);
  }
  return s;
}

// A headless game on a fresh data directory, with frames of 1/fps seconds.
class TrackRun {
 public:
  TrackRun(uint64_t seed, std::optional<TrackId> track, double fps) : dt_(1.0 / fps) {
    Options o;
    o.mode = RunMode::Headless;
    o.assetsDir = SWATHE_TEST_ASSETS;
    o.dataDir = data_.path();
    o.seed = seed;
    o.track = track;
    std::string error;
    game_ = Game::Boot(o, error);
    EXPECT_TRUE(game_) << error;
  }
  ~TrackRun() {
    Input::InjectAxis("Horizontal", 0);
    game_.reset();
    Store::SetMain(nullptr);
  }
  bool ok() const { return game_ != nullptr; }
  GameManager& gm() { return *GameManager::Instance.Get(); }

  // One frame; every segment on the track is noted the first time it is seen.
  void Frame() {
    game_->Frame(dt_);
    // Every roadside item, by template and place, the first time it stands.
    if (SideObjectManager* side = SideObjectManager::Instance.Get()) {
      const GameObject* node = side->gameObject();
      for (size_t i = 0; i < node->childCount(); ++i) {
        const GameObject* item = node->child(i);
        const Vec3 p = item->transform().position();
        scenery_.insert({static_cast<int>(std::lround(p.z * 100)),
                         static_cast<int>(std::lround(p.x * 100)), item->name()});
      }
    }
    // The track's own segments (an old track's far ones may still be coming
    // down under the anchor for a few steps after a reset).
    PlaneManager* planes = PlaneManager::Instance.Get();
    if (!planes) return;
    for (const Ref<WorldPlane>& r : planes->worldPlanes) {
      const WorldPlane* plane = r.Get();
      if (!plane) continue;
      SegmentPrint p = Print(*plane);
      if (!seen_.count(p.z)) seen_[p.z] = segments_.size(), segments_.push_back(std::move(p));
    }
  }
  void Seconds(double s) {
    const double end = game_->scene().clock().time + s;
    while (game_->scene().clock().time + 1e-6 < end) Frame();
  }
  bool Tap(const std::string& handler) {
    std::string why;
    const bool landed = Ui::TapButtonOnScreen(game_->scene(), handler, &why);
    EXPECT_TRUE(landed) << handler << ": " << why;
    return landed;
  }
  // Plays the race in progress to its end: the bot steers, or `steer` holds
  // the axis from `steerFrom` seconds on.
  void RaceToTheEnd(bool bot, float steer = 0, double steerFrom = 0) {
    const double start = game_->scene().clock().time;
    while (gm().lastResult() < 0 && game_->scene().clock().time - start < 45) {
      if (gm().mGameState == E_GameState::RunGame) {
        const double t = game_->scene().clock().time - start;
        Input::InjectAxis("Horizontal", bot ? bot_.Steer(*game_) : (t >= steerFrom ? steer : 0));
      }
      Frame();
    }
    Input::InjectAxis("Horizontal", 0);
  }
  // Forgets the segments seen so far (the next race lays its own from z 0).
  std::vector<SegmentPrint> TakeSegments() {
    seen_.clear();
    return std::move(segments_);
  }
  // The roadside items seen so far: (z, x) in hundredths and the item's name.
  using SceneryItem = std::tuple<int, int, std::string>;
  std::set<SceneryItem> TakeScenery() { return std::move(scenery_); }
  Scene& scene() { return game_->scene(); }

 private:
  std::set<SceneryItem> scenery_;
  test::TempDir data_;
  double dt_;
  std::unique_ptr<Game> game_;
  Bot bot_;
  std::vector<SegmentPrint> segments_;
  std::map<int, size_t> seen_;
};

// Plays one race on `track` and returns its segments and the code it showed.
struct RaceTrack {
  std::vector<SegmentPrint> segments;
  std::set<TrackRun::SceneryItem> scenery;
  std::string code;
  int result = -1;
};
RaceTrack Race(uint64_t seed, std::optional<TrackId> track, double fps, bool bot, float steer = 0,
               double steerFrom = 0) {
  TrackRun run(seed, track, fps);
  RaceTrack out;
  if (!run.ok()) return out;
  run.Seconds(2);
  if (!run.Tap("ButtonStartGame")) return out;
  run.RaceToTheEnd(bot, steer, steerFrom);
  out.result = run.gm().lastResult();
  out.code = run.gm().trackCode();
  out.segments = run.TakeSegments();
  out.scenery = run.TakeScenery();
  return out;
}

TEST(TrackCodeRace, TheSameCodeLaysTheSameTrackWhateverTheRaceDoes) {
  const TrackId track{123457, GameType::TypeRice};
  const std::string code = EncodeTrack(track);
  // The bot to the finish at 60 fps; other opponents (another seed), a
  // player who swerves into the fence, at 30 fps.
  const RaceTrack bot = Race(1, track, 60, /*bot=*/true);
  const RaceTrack swerve = Race(8, track, 30, /*bot=*/false, -1, 4.0);
  ASSERT_EQ(bot.result, 1) << "the bot did not finish";
  EXPECT_EQ(bot.code, code);
  EXPECT_EQ(swerve.code, code);
  // Ten ordinary segments and the finish, all met by the bot.
  ASSERT_GE(bot.segments.size(), 11u);
  ASSERT_GE(swerve.segments.size(), 2u);
  ASSERT_LT(swerve.segments.size(), bot.segments.size()) << "the swerve should end early";
  for (size_t i = 0; i < swerve.segments.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(swerve.segments[i], bot.segments[i]);
  }
  // More than one kind of segment and some pads: the comparison has something to compare.
  bool kinds = false;
  for (const SegmentPrint& s : bot.segments) kinds |= s.name != bot.segments[1].name;
  EXPECT_TRUE(kinds);
  EXPECT_FALSE(bot.segments[0].pads.empty() && bot.segments[1].pads.empty());
  EXPECT_FALSE(bot.segments[0].rows.empty());

  // The roadside follows the code too (not the launch seed, which differs):
  // along the ground both runs laid, the same items in the same places.
  const int laid = bot.segments[swerve.segments.size() - 1].z * 100;
  auto upTo = [laid](const std::set<TrackRun::SceneryItem>& items) {
    std::vector<TrackRun::SceneryItem> out;
    for (const auto& item : items)
      if (std::get<0>(item) < laid) out.push_back(item);
    return out;
  };
  const auto botScenery = upTo(bot.scenery);
  ASSERT_GE(botScenery.size(), 4u) << "no scenery to compare";
  EXPECT_EQ(upTo(swerve.scenery), botScenery);

  // Another code lays another track, with other scenery.
  const RaceTrack other = Race(1, TrackId{track.seed + 1, track.kind}, 60, /*bot=*/false, -1, 4.0);
  ASSERT_GE(other.segments.size(), 2u);
  EXPECT_NE(std::vector(other.segments.begin(), other.segments.begin() + 2),
            std::vector(bot.segments.begin(), bot.segments.begin() + 2));
  EXPECT_NE(upTo(other.scenery), botScenery);
}

TEST(TrackCodeRace, RaceThisTrackAgainStartsTheSameTrackAndThePanelsShowItsCode) {
  TrackRun run(4, std::nullopt, 60);
  ASSERT_TRUE(run.ok());
  run.Seconds(2);
  ASSERT_TRUE(run.Tap("ButtonStartGame"));
  run.Seconds(3);
  const std::string code = run.gm().trackCode();
  ASSERT_TRUE(DecodeTrack(code)) << code;
  // The pause panel shows the code.
  ASSERT_TRUE(run.Tap("ButtonPause"));
  run.Frame();
  ASSERT_NE(PausePanel::Instance, nullptr);
  const Label* pauseCode = PausePanel::Instance->trackLabel.Get();
  ASSERT_NE(pauseCode, nullptr);
  EXPECT_TRUE(pauseCode->gameObject()->activeInHierarchy());
  EXPECT_EQ(pauseCode->text, "TRACK " + code);
  ASSERT_TRUE(run.Tap("ButtonResume"));
  run.Seconds(3);

  run.RaceToTheEnd(/*bot=*/false, 1, 0);  // into the right fence
  ASSERT_GE(run.gm().lastResult(), 0);
  run.Seconds(1.5);
  const EndPanel* end = run.gm().endPanel.Get();
  ASSERT_NE(end, nullptr);
  ASSERT_NE(end->trackLabel.Get(), nullptr);
  EXPECT_EQ(end->trackLabel->text, "TRACK " + code);
  const std::vector<SegmentPrint> first = run.TakeSegments();
  ASSERT_GE(first.size(), 2u);

  ASSERT_TRUE(run.Tap("ButtonRaceTrackAgain"));
  run.Seconds(3);  // the race starts on its own once the vehicle is ready
  EXPECT_EQ(run.gm().mGameState, E_GameState::RunGame);
  EXPECT_EQ(run.gm().trackCode(), code);
  const std::vector<SegmentPrint> again = run.TakeSegments();
  ASSERT_GE(again.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(again[i], first[i]) << i;

  // The pause menu's restart runs the same track too.
  ASSERT_TRUE(run.Tap("ButtonPause"));
  run.Frame();
  ASSERT_TRUE(run.Tap("ButtonPauseRestart"));
  run.TakeSegments();  // the raced segments seen since; the reset has taken them off
  run.Seconds(3);
  EXPECT_EQ(run.gm().mGameState, E_GameState::RunGame);
  EXPECT_EQ(run.gm().trackCode(), code);
  const std::vector<SegmentPrint> restarted = run.TakeSegments();
  ASSERT_GE(restarted.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(restarted[i], first[i]) << i;

  // The end panel's other button goes on to a fresh track.
  run.RaceToTheEnd(/*bot=*/false, 1, 0);
  run.Seconds(1.5);
  ASSERT_TRUE(run.Tap("ButtonReStart"));
  run.Seconds(1);
  EXPECT_NE(run.gm().trackCode(), code);
}

// A session's first race lays the opening (its first ordinary segments from
// the easier kinds); a later race on the same seed would lay others. The code
// says which, so a later race's track comes out whole again: raced again in
// the session and typed into a fresh launch.
TEST(TrackCodeRace, ALaterRacesCodeLaysItsWholeTrackAgainHereAndOnAFreshLaunch) {
  TrackRun run(4, std::nullopt, 60);
  ASSERT_TRUE(run.ok());
  run.Seconds(2);
  ASSERT_TRUE(run.Tap("ButtonStartGame"));
  run.RaceToTheEnd(/*bot=*/true);
  ASSERT_EQ(run.gm().lastResult(), 1) << "the bot did not finish the first race";
  const std::optional<TrackId> first = DecodeTrack(run.gm().trackCode());
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->opening);

  run.Seconds(1.5);
  ASSERT_TRUE(run.Tap("ButtonReStart"));
  run.TakeSegments();
  run.Seconds(2);
  ASSERT_TRUE(run.Tap("ButtonStartGame"));
  run.RaceToTheEnd(/*bot=*/true);
  ASSERT_EQ(run.gm().lastResult(), 1) << "the bot did not finish the second race";
  const std::string code = run.gm().trackCode();
  const std::optional<TrackId> later = DecodeTrack(code);
  ASSERT_TRUE(later);
  EXPECT_FALSE(later->opening);
  const std::vector<SegmentPrint> raced = run.TakeSegments();
  ASSERT_GE(raced.size(), 11u);

  auto expectWhole = [&](const std::vector<SegmentPrint>& again, const char* how) {
    ASSERT_GE(again.size(), raced.size()) << how;
    for (size_t i = 0; i < raced.size(); ++i)
      EXPECT_EQ(again[i], raced[i]) << how << ", segment " << i;
  };
  run.Seconds(1.5);
  run.TakeSegments();  // laid past the finish while the end panel showed
  ASSERT_TRUE(run.Tap("ButtonRaceTrackAgain"));
  run.Seconds(3);
  ASSERT_EQ(run.gm().trackCode(), code);
  run.RaceToTheEnd(/*bot=*/true);
  expectWhole(run.TakeSegments(), "raced again");

  // On a fresh launch the session's opening is still to come: the code says
  // the track was laid after it, and so it is laid again.
  const RaceTrack typed = Race(9, later, 60, /*bot=*/true);
  EXPECT_EQ(typed.code, code);
  expectWhole(typed.segments, "typed in");
  // The same seed in a first race lays the opening: another track.
  const RaceTrack opening = Race(9, TrackId{later->seed, later->kind, true}, 60, /*bot=*/true);
  ASSERT_GE(opening.segments.size(), 5u);
  EXPECT_NE(std::vector(opening.segments.begin(), opening.segments.begin() + 5),
            std::vector(raced.begin(), raced.begin() + 5));
}

}  // namespace
}  // namespace swathe
