// Live data reload over the whole game: a headless --watch run on a copy of
// the game's assets, edited while it runs. Good edits wait for the next reset
// and are in the next race; a bad file is shown (file and place) and the old
// data kept; fixing it clears the overlay and the next reset takes the fix.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "app/App.hpp"
#include "app/LiveReload.hpp"
#include "core/DataManager.hpp"
#include "core/GameManager.hpp"
#include "core/PrefabManager.hpp"
#include "platform/base/Log.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UiSystem.hpp"
#include "platform/ui/Widgets.hpp"
#include "support/BotGame.hpp"
#include "support/TempDir.hpp"
#include "vehicles/AIController.hpp"
#include "vehicles/PlayerAIManager.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The assets copy is made before the game boots on it.
struct AssetsCopy {
  AssetsCopy() { fs::copy(SWATHE_TEST_ASSETS, dir.path(), fs::copy_options::recursive); }
  test::TempDir dir;
};

class WatchedGame : private AssetsCopy, public test::BotGame {
 public:
  explicit WatchedGame(bool watch = true)
      : BotGame([this, watch](Options& o) {
          o.assetsDir = dir.path();
          o.watch = watch;
        }) {}
  LiveReload& reload() { return *game().liveReload(); }
  PlayerController& player() { return *gm().mPlayer.Get(); }

  // Frames until `done` holds, for at most `realSeconds` of wall time: the
  // watcher looks at the files on the wall clock, a few times a second. The
  // frames are paced as a window's would be, or a fast machine runs a whole
  // race between two looks.
  bool Until(const std::function<bool()>& done, double realSeconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // The pause menu's restart: a reset and a new race on the same track.
  void Restart() {
    ASSERT_TRUE(Tap("ButtonPause"));
    Frame();
    ASSERT_TRUE(Tap("ButtonPauseRestart"));
    Seconds(3);
  }
  // Replaces the first `from` in an assets file with `to`, as an editor saves it.
  void Edit(const std::string& file, const std::string& from, const std::string& to) {
    const fs::path p = dir.path() / file;
    std::string text = ReadText(p);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " is not in " << file;
    text.replace(at, from.size(), to);
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  }
};

constexpr const char* kPlayer = "templates/race/PlayerCutter.json";

TEST(LiveReload, EditedDataWaitsForTheNextResetAndThenIsInTheRace) {
  WatchedGame run;
  ASSERT_TRUE(run.ok());
  run.StartRace();
  const int level = DataManager::PlayerLevel();
  PlayerController* racing = &run.player();
  EXPECT_EQ(racing->mInitSpeed, 6);
  EXPECT_EQ(run.gm().raceTimeLimit, 300);

  // A vehicle value in a template and a manager's value in the scene file.
  run.Edit(kPlayer, "\"mInitSpeed\": 6", "\"mInitSpeed\": 9.5");
  run.Edit("scene.json", "\"bloodUITrans\": \"Nameplates\"",
           "\"bloodUITrans\": \"Nameplates\", \"raceTimeLimit\": 123");
  ASSERT_TRUE(run.Until([&] { return run.reload().pending(); })) << "the edit was never read";
  // The race under way goes on as it was.
  run.Seconds(1);
  EXPECT_EQ(run.gm().mGameState, E_GameState::RunGame);
  EXPECT_EQ(&run.player(), racing);
  EXPECT_EQ(racing->mInitSpeed, 6);
  EXPECT_EQ(run.gm().raceTimeLimit, 300);
  EXPECT_EQ(run.reload().reloads(), 0);
  EXPECT_TRUE(run.reload().error().empty()) << run.reload().error();

  run.Restart();
  EXPECT_EQ(run.reload().reloads(), 1);
  EXPECT_FALSE(run.reload().pending());
  EXPECT_EQ(run.gm().mGameState, E_GameState::RunGame);
  EXPECT_EQ(run.player().mInitSpeed, 9.5f);
  EXPECT_EQ(run.gm().raceTimeLimit, 123);
  EXPECT_EQ(DataManager::PlayerLevel(), level);
  // The copies of the player's template (the other cutters) are made anew too.
  EXPECT_TRUE(Log::Contains("data reload: the edited data is in use from this race on"));
}

// Opponents are made ahead of time (for the roster and for knock-outs): the
// reset that takes an edit throws those away, so the rivals of the next race
// and their replacements are made from the edited files.
TEST(LiveReload, OpponentsMadeAheadAreMadeAgainFromTheEditedTemplates) {
  WatchedGame run;
  ASSERT_TRUE(run.ok());
  run.StartRace();
  PrefabManager& prefabs = *PrefabManager::Instance.Get();
  ASSERT_TRUE(run.Until([&] { return prefabs.readyCount() >= 5; })) << "nothing made ahead";

  // The first template and the fifth (the others are copies of the first).
  for (const char* file : {"templates/race/AICutter.json", "templates/race/AICutter_005.json"})
    run.Edit(file, "\"mRunSpeed\": 6", "\"mRunSpeed\": 7.5");
  ASSERT_TRUE(run.Until([&] { return run.reload().pending(); }));
  run.Restart();
  ASSERT_EQ(run.reload().reloads(), 1);
  const std::vector<Ref<AIController>>& roster = PlayerAIManager::Instance->playerAIs;
  ASSERT_FALSE(roster.empty());
  for (const Ref<AIController>& ai : roster)
    EXPECT_EQ(ai->mRunSpeed, 7.5f) << ai->gameObject()->name() << " was made before the edit";

  ASSERT_TRUE(run.Until([&] { return prefabs.readyCount() >= 5; }));
  for (const TemplateOf<AIController>& t : prefabs.AI) {
    GameObject* replacement = prefabs.InstantiateReady(*t.def());
    ASSERT_TRUE(replacement);
    EXPECT_EQ(replacement->GetComponent<AIController>()->mRunSpeed, 7.5f) << t.def()->name;
    run.game().scene().Destroy(replacement);
  }
}

TEST(LiveReload, ABadFileIsShownWithItsPlaceAndTheOldDataStays) {
  WatchedGame run;
  ASSERT_TRUE(run.ok());
  run.StartRace();
  Log::ClearCapture();
  run.Edit(kPlayer, "\"mInitSpeed\": 6", "\"mInitSpeed\": \"fast\"");
  ASSERT_TRUE(run.Until([&] { return run.reload().overlay() != nullptr; }))
      << "no overlay for the bad file";
  const std::string shown = run.reload().overlay()->text;
  EXPECT_NE(shown.find("PlayerCutter.json"), std::string::npos) << shown;
  EXPECT_NE(shown.find("/components/3/mInitSpeed"), std::string::npos) << shown;
  EXPECT_TRUE(run.reload().overlay()->gameObject()->activeInHierarchy());
  bool logged = false;
  for (const std::string& line : Log::CapturedText())
    logged |= line.find("PlayerCutter.json") != std::string::npos &&
              line.find("/components/3/mInitSpeed") != std::string::npos;
  EXPECT_TRUE(logged) << "the error is not in the log";
  EXPECT_FALSE(run.reload().pending());

  // A reset keeps the old data, and the overlay stays while the file is bad.
  run.Restart();
  EXPECT_EQ(run.gm().mGameState, E_GameState::RunGame);
  EXPECT_EQ(run.player().mInitSpeed, 6);
  EXPECT_EQ(run.reload().reloads(), 0);
  EXPECT_NE(run.reload().overlay(), nullptr);

  // Fixed: the overlay goes, and the next reset takes the fixed file.
  run.Edit(kPlayer, "\"mInitSpeed\": \"fast\"", "\"mInitSpeed\": 8");
  ASSERT_TRUE(run.Until([&] { return run.reload().pending(); }));
  run.Seconds(0.1);
  EXPECT_EQ(run.reload().overlay(), nullptr);
  EXPECT_EQ(run.game().scene().Find("DataReloadError"), nullptr);
  EXPECT_EQ(run.player().mInitSpeed, 6);
  run.Restart();
  EXPECT_EQ(run.player().mInitSpeed, 8);
  EXPECT_EQ(run.reload().reloads(), 1);
}

// The files are read on a worker and made into templates over several frames:
// the frames go on while an edit is being read, good or bad, and its outcome
// is the same as when it was read all at once.
TEST(LiveReload, AnEditIsReadWhileTheFramesGoOn) {
  struct Case {
    const char* to;
    bool good;
  };
  for (const Case& c : {Case{"\"mInitSpeed\": 7.25", true}, Case{"\"mInitSpeed\": [6]", false}}) {
    SCOPED_TRACE(c.to);
    WatchedGame run;
    ASSERT_TRUE(run.ok());
    run.Seconds(0.5);
    run.Edit(kPlayer, "\"mInitSpeed\": 6", c.to);
    int framesWhileReading = 0;
    ASSERT_TRUE(run.Until([&] {
      if (run.reload().reading()) ++framesWhileReading;
      return run.reload().pending() || !run.reload().error().empty();
    })) << "the edit was never read";
    // The frame that saw the save only set the worker going, and the checks
    // across files wait for a frame after the first templates were made.
    EXPECT_GE(framesWhileReading, 2);
    EXPECT_FALSE(run.reload().reading());
    EXPECT_EQ(run.reload().pending(), c.good);
    if (c.good) {
      EXPECT_EQ(run.reload().error(), "");
      EXPECT_EQ(run.reload().overlay(), nullptr);
      const TemplateDef* player = TemplateLibrary::Main().Find("PlayerCutter");
      ASSERT_TRUE(player);
      EXPECT_EQ(player->RootPrototype<PlayerController>()->mInitSpeed, 6) << "taken before a reset";
    } else {
      EXPECT_NE(run.reload().error().find("PlayerCutter.json: at /components/3/mInitSpeed"),
                std::string::npos)
          << run.reload().error();
      ASSERT_NE(run.reload().overlay(), nullptr);
    }
  }
}

TEST(LiveReload, WithoutWatchNothingWatchesOrHooksTheReset) {
  WatchedGame run(/*watch=*/false);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.game().liveReload(), nullptr);
  EXPECT_FALSE(GameManager::resetHook);
}

}  // namespace
}  // namespace swathe
