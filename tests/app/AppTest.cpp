/*
 * Tests the launch from both ends: ParseCommandLine on argument lists, and Game::Boot and
 * RunHeadless on temporary directories. The parser tests compare the filled Options or a piece of
 * the error text. The boot tests write a small assets folder or point at the game's own, boot,
 * step frames by hand and then look at the store, the scene and the files in the data directory.
 * Where a directory is booted again or its log is read, the earlier game is destroyed first. The
 * boot tests finish by clearing the main store, which is reached statically and so is shared by
 * the whole process.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/App.hpp"
#include "platform/base/Log.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/store/Store.hpp"
#include "support/FileSizeLimit.hpp"
#include "support/TempDir.hpp"
#include "ui/SaveNotice.hpp"

namespace swathe {
namespace {

// One command line and the verdict expected of it. args begins with the program name, as argv
// does. errorPart is looked at only when ok is false, and it is a piece of the message, not all of
// it.
struct ArgCase {
  std::vector<const char*> args;
  bool ok;
  const char* errorPart;  // for failures
};

TEST(CommandLine, FlagsAndBadValues) {
  // Limits are tried on both sides: 60000000 frames pass and 60000001 fail, the same bound as
  // 1000000 seconds at 60 frames a second. 9223372036854775808 is one more than a signed 64-bit
  // integer holds and 99999999999999999999 fits no 64-bit integer, so overflow has to end in the
  // range message, not in a wrapped number.
  const ArgCase cases[] = {
      {{"swathe"}, true, ""},
      {{"swathe", "--headless", "--frames", "10", "--seed", "7", "--data-dir", "/tmp/x"}, true, ""},
      {{"swathe", "--screenshot", "a.png", "--frames", "3"}, true, ""},
      {{"swathe", "--headless", "--seconds", "2.5"}, true, ""},
      {{"swathe", "--bogus"}, false, "unknown option \"--bogus\""},
      {{"swathe", "--frames"}, false, "--frames needs a value"},
      {{"swathe", "--frames", "ten"}, false, "whole number"},
      {{"swathe", "--frames", "0"}, false, "whole number"},
      {{"swathe", "--frames", "12x"}, false, "whole number"},
      {{"swathe", "--seed", "-1"}, false, "--seed"},
      {{"swathe", "--seconds", "-3"}, false, "--seconds needs a number"},
      {{"swathe", "--seconds", "nan"}, false, "from 0.001 to 1000000"},
      // Out of range, each message gives the range.
      {{"swathe", "--seconds", "1e300"}, false, "--seconds needs a number from 0.001 to 1000000"},
      {{"swathe", "--seconds", "1e-12"}, false, "from 0.001 to 1000000, not \"1e-12\""},
      {{"swathe", "--seconds", "inf"}, false, "from 0.001 to 1000000"},
      {{"swathe", "--frames", "60000001"},
       false,
       "--frames needs a whole number from 1 to 60000000, not \"60000001\""},
      {{"swathe", "--frames", "99999999999999999999"}, false, "from 1 to 60000000"},
      {{"swathe", "--seed", "9223372036854775808"}, false, "from 0 to 9223372036854775807"},
      {{"swathe", "--races", "0"}, false, "--races needs a whole number from 1 to 100000"},
      {{"swathe", "--races", "100001"}, false, "from 1 to 100000"},
      {{"swathe", "--frames", "60000000"}, true, ""},
      {{"swathe", "--seconds", "0.001"}, true, ""},
      {{"swathe", "--seconds", "1000000"}, true, ""},
      {{"swathe", "--headless", "--frames", "5", "--seconds", "1"}, false, "not both"},
      {{"swathe", "--headless", "--screenshot", "a.png"}, false, "cannot be combined"},
      {{"swathe", "--msaa", "4"}, true, ""},
      {{"swathe", "--msaa", "0"}, true, ""},
      {{"swathe", "--msaa", "3"},
       false,
       "--msaa needs 0 (off) or 2, 4, 8 or 16 samples, not \"3\""},
      {{"swathe", "--msaa", "32"}, false, "not \"32\""},
      {{"swathe", "--msaa", "-2"}, false, "--msaa needs"},
      {{"swathe", "--msaa"}, false, "--msaa needs a value"},
      {{"swathe", "--vehicle", "wheeled"}, true, ""},
      {{"swathe", "--vehicle", "cutter"}, true, ""},
      {{"swathe", "--vehicle", "Wheeled"},
       false,
       "--vehicle needs cutter or wheeled, not \"Wheeled\""},
      {{"swathe", "--vehicle", ""}, false, "--vehicle needs cutter or wheeled, not \"\""},
      {{"swathe", "--vehicle"}, false, "--vehicle needs a value"},
      {{"swathe", "--track", "ZZZZZZ"}, false, "--track needs a track code of six letters"},
      {{"swathe", "--track", "abc"}, false, "as the game shows it, not \"abc\""},
      {{"swathe", "--track", ""}, false, "--track needs a track code"},
      {{"swathe", "--track"}, false, "--track needs a value"},
  };
  for (const ArgCase& c : cases) {
    // Options and error are new for each row, so a value set by one command line cannot make the
    // next row pass.
    Options o;
    std::string error;
    const bool ok = ParseCommandLine(static_cast<int>(c.args.size()), c.args.data(), o, error);
    EXPECT_EQ(ok, c.ok) << c.args.back() << " " << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
  }
  Options o;
  std::string error;
  const char* args[] = {"swathe", "--headless", "--frames", "10", "--seed", "7"};
  ASSERT_TRUE(ParseCommandLine(6, args, o, error));
  EXPECT_EQ(o.mode, RunMode::Headless);
  EXPECT_EQ(o.frames, 10);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_FALSE(o.sound) << "a headless run opens no sound device";
  Options window;
  const char* plain[] = {"swathe"};
  ASSERT_TRUE(ParseCommandLine(1, plain, window, error));
  EXPECT_TRUE(window.sound);
  EXPECT_EQ(window.msaa, 0) << "no multisampling unless asked for";
  const char* msaa[] = {"swathe", "--msaa", "8"};
  ASSERT_TRUE(ParseCommandLine(3, msaa, window, error));
  EXPECT_EQ(window.msaa, 8);
  // EncodeTrack makes the code, so the test checks that the parser undoes the encoding and does
  // not depend on how one code is spelled.
  const std::string code = EncodeTrack({9, GameType::TypeRice});
  const char* track[] = {"swathe", "--track", code.c_str()};
  ASSERT_TRUE(ParseCommandLine(3, track, window, error)) << error;
  EXPECT_EQ(window.track, (TrackId{9, GameType::TypeRice}));
  const char* shot[] = {"swathe", "--screenshot", "out.png"};
  // o is still Headless from the first parse, yet this must succeed: the clash between --headless
  // and --screenshot is about flags on one command line, not about a mode left in the Options.
  ASSERT_TRUE(ParseCommandLine(3, shot, o, error));
  EXPECT_EQ(o.mode, RunMode::Screenshot);
  EXPECT_EQ(o.screenshot, "out.png");
  EXPECT_FALSE(o.vehicle) << "no flag: the stored setting";
  const char* car[] = {"swathe", "--headless", "--vehicle", "wheeled"};
  ASSERT_TRUE(ParseCommandLine(4, car, o, error));
  EXPECT_EQ(o.vehicle, PlayerVehicle::Wheeled);
}

TEST(CommandLine, FramesAndSecondsLimitEveryMode) {
  struct Case {
    std::vector<const char*> args;
    int64_t frames;
  };
  // Seconds become frames at 60 a second, rounded up: 2.5 gives 150, while 0.01 is 0.6 of a frame
  // and gives 1, so a short run never becomes a run of no frames.
  const Case cases[] = {
      {{"swathe"}, -1},  // the window runs until it is closed
      {{"swathe", "--frames", "7"}, 7},
      {{"swathe", "--seconds", "2.5"}, 150},
      {{"swathe", "--headless", "--seconds", "0.01"}, 1},  // a part of a frame is a frame
      {{"swathe", "--headless", "--seconds", "0.001"}, 1},
      {{"swathe", "--headless", "--seconds", "1000000"}, 60000000},
      {{"swathe", "--screenshot", "a.png", "--seconds", "1"}, 60},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(static_cast<int>(c.args.size()), c.args.data(), o, error))
        << error;
    // The argument is the limit for a run that names none, which is why the bare command line
    // gives back -1.
    EXPECT_EQ(o.FrameLimit(-1), c.frames) << c.args.back();
  }
}

// Gives each test its own assets and data directories, so the store, log and lock of one test
// cannot meet those of another. The options point at both and ask for a headless run of 30 frames.
class BootTest : public ::testing::Test {
 protected:
  void WriteScene(const std::string& text) {
    // The templates folder is made but stays empty; the small scenes written here name no
    // template.
    std::filesystem::create_directories(assets.path() / "templates");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a boot reads it.
    std::ofstream(assets / "scene.json") << text;
  }
  Options MakeOptions() {
    Options o;
    o.mode = RunMode::Headless;
    o.frames = 30;
    o.dataDir = data.path();
    o.assetsDir = assets.path();
    return o;
  }
  test::TempDir assets;
  test::TempDir data;
};

TEST_F(BootTest, HeadlessRunsTheLaunchSceneAndKeepsALogFile) {
  WriteScene(R"({"settings": {"layers": ["Default"]}, "objects": [{"name": "World"}]})");
  std::string error;
  auto game = Game::Boot(MakeOptions(), error);
  ASSERT_TRUE(game) << error;
  EXPECT_NE(game->scene().Find("World"), nullptr);
  // Frame is called past the 30 in the options and frameCount still reaches 60: the limit belongs
  // to whoever runs the loop, not to Frame.
  for (int i = 0; i < 60; ++i) game->Frame(1.0 / 60);
  EXPECT_EQ(game->scene().clock().frameCount, 60u);
  Log::Info("a line for the file");
  // Ends the game before the log is read back, and also frees the data directory, which
  // RunHeadless below boots again and which a living game would hold.
  game.reset();
  std::ifstream log(data / "swathe.log");
  std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("a line for the file"), std::string::npos);
  EXPECT_EQ(RunHeadless(MakeOptions()), 0);
  Store::SetMain(nullptr);
}

// An unknown component type has to stop the boot with a message that gives the file and the path
// to the value inside it, so that a bad scene can be found from the message alone. RunHeadless
// turns the same refusal into exit code 2.
TEST_F(BootTest, BadDataStopsTheLaunchWithOneMessageAndExitCode2) {
  WriteScene(R"({"objects": [{"name": "World", "components": [{"type": "NoSuchThing"}]}]})");
  std::string error;
  EXPECT_FALSE(Game::Boot(MakeOptions(), error));
  EXPECT_NE(error.find("scene.json: at /objects/0/components/0/type: unknown component"),
            std::string::npos)
      << error;
  EXPECT_EQ(RunHeadless(MakeOptions()), 2);

  Options noAssets = MakeOptions();
  // A folder that does not exist is told apart from a bad scene by its own message.
  noAssets.assetsDir = assets.path() / "missing";
  EXPECT_FALSE(Game::Boot(noAssets, error));
  EXPECT_NE(error.find("no assets folder"), std::string::npos);
  Store::SetMain(nullptr);
}

TEST_F(BootTest, ADamagedStoreIsMovedAsideAndTheGameStartsFresh) {
  // Plain text stands where the database should be, so opening it as a store has to fail.
  std::ofstream(data / "progress.db") << "this is not a database, just some bytes";
  Options o = MakeOptions();
  // This test writes no scene into the fixture's assets folder, so it boots the game's own assets.
  o.assetsDir = SWATHE_TEST_ASSETS;
  Log::ClearCapture();
  std::string error;
  auto game = Game::Boot(o, error);
  ASSERT_TRUE(game) << error;
  for (int i = 0; i < 10; ++i) game->Frame(1.0 / 60);
  bool movedAside = false;
  // rfind with position 0 tests for a prefix; what follows "damaged-" in the name is left open.
  for (const auto& e : std::filesystem::directory_iterator(data.path()))
    movedAside |= e.path().filename().string().rfind("progress.db.damaged-", 0) == 0;
  EXPECT_TRUE(movedAside);
  // The progress tables are written at once, in their id,value;... form.
  const std::string knives = Store::Main().GetString("KnivesData");
  // Compares only the start of the table, so adding entries after 002 does not break the test.
  EXPECT_EQ(knives.rfind("001,True;002,False", 0), 0u) << knives;
  EXPECT_EQ(Store::Main().GetString("KnivesAdsData").rfind("001,0;002,0", 0), 0u);
  // The fallback -1 coming back shows that the key is absent, not that it holds a default level.
  EXPECT_EQ(Store::Main().GetInt("PlayerLevel", -1), -1);  // nothing else is written yet
  game.reset();
  Store::SetMain(nullptr);
}

// Two copies on one data directory would overwrite each other's progress: the
// second one says so and stops with exit code 2, the first plays on.
TEST_F(BootTest, ASecondCopyOnTheSameDataDirectoryIsRefused) {
  WriteScene(R"({"settings": {"layers": ["Default"]}, "objects": [{"name": "World"}]})");
  std::string error;
  auto first = Game::Boot(MakeOptions(), error);
  ASSERT_TRUE(first) << error;
  std::string second;
  // The refusal has to come while the first game is alive, and its message goes into a string of
  // its own.
  EXPECT_FALSE(Game::Boot(MakeOptions(), second));
  EXPECT_NE(second.find("another copy of the game is running on"), std::string::npos) << second;
  Store::Main().SetInt("PlayerLevel", 4);  // the first copy's store is untouched
  EXPECT_TRUE(Store::Main().Save());
  // Destroying the first game gives the directory up, so the third boot has to succeed. It then
  // reads 4 and not the fallback 1, which shows that the save reached the disk.
  first.reset();
  auto again = Game::Boot(MakeOptions(), error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(Store::Main().GetInt("PlayerLevel", 1), 4);
  again.reset();
  Store::SetMain(nullptr);
}

// The disk fills up during play: the game plays on with a notice on screen,
// retries at every save and at the end, and a run that still could not save
// exits non-zero instead of passing for a good one.
TEST_F(BootTest, AFullDiskShowsANoticeAndTheRunEndsNonZero) {
  // A returning player's store whose cutter table is long (ids the game no longer
  // has stay in it), so that rewriting it at launch needs more room than is left.
  auto longTable = [&] {
    auto made = Store::Open(data.path());
    ASSERT_TRUE(made.store) << made.error;
    std::string table;
    // Each entry is 7 characters plus the digits of its number, so the 4000 entries come to 42890,
    // or 42889 without the last semicolon. The table alone is thus longer than the 40000 allowed
    // below; with fewer entries the save could fit and the test would show nothing.
    for (int i = 0; i < 4000; ++i) table += "x" + std::to_string(i) + ",True;";
    // Semicolons stand between entries, so the one after the last entry is dropped.
    table.pop_back();
    made.store->SetString("KnivesData", table);
    ASSERT_TRUE(made.store->Save());
  };
  longTable();
  Options o = MakeOptions();
  o.assetsDir = SWATHE_TEST_ASSETS;
  // Used only by RunHeadless at the end; the first half steps its frames by hand.
  o.frames = 120;
  {
    // The long table is already on disk when the limit begins, so the seeding succeeds and the
    // launch is what runs out of room.
    test::FileSizeLimit full(40000);
    std::string error;
    auto game = Game::Boot(o, error);
    ASSERT_TRUE(game) << error;
    for (int i = 0; i < 30; ++i) game->Frame(1.0 / 60);
    EXPECT_TRUE(Store::Main().SaveFailing());
    // Looks at root objects only, so the notice component has to sit on a root of the launch
    // scene.
    SaveNotice* notice = nullptr;
    for (GameObject* root : game->scene().Roots())
      if (auto* n = root->GetComponent<SaveNotice>()) notice = n;
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->notice.Get());
    EXPECT_TRUE(notice->notice->activeInHierarchy());
    EXPECT_FALSE(game->SaveProgress(error));
    EXPECT_NE(error.find("progress could not be saved"), std::string::npos) << error;

    // Room again: the next save writes what was held, and the notice goes.
    full.Lift();
    Store::Main().SetInt("Vibrate", 1);
    EXPECT_TRUE(Store::Main().Save());
    // The notice is checked after one more frame, which gives it the chance to see that saving
    // works again.
    game->Frame(1.0 / 60);
    EXPECT_FALSE(notice->notice->activeInHierarchy());
  }
  Store::SetMain(nullptr);
  {
    // Opens the store from disk after the game is gone, so the check cannot be met by values still
    // held in memory.
    auto reopened = Store::Open(data.path());
    ASSERT_TRUE(reopened.store);
    EXPECT_FALSE(reopened.store->GetString("KnivesData").empty()) << "the held tables were saved";
  }
  // Seeds the long table again, as the launch above has since rewritten it.
  longTable();
  test::FileSizeLimit full(40000);
  // Exit code 1 means the run took place but could not save; a launch that is refused gives 2.
  EXPECT_EQ(RunHeadless(o), 1);
  full.Lift();
  Store::SetMain(nullptr);
}

}  // namespace
}  // namespace swathe
