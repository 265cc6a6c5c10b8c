// The game's own data, each time with one thing broken: the launch stops with
// exit code 2 and one message naming the file, the place inside it and what is
// wrong (the range, the unknown name, the limit), never a crash, a hang or a
// race that cannot end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/App.hpp"
#include "platform/store/Store.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `children` nested `depth` deep below a root.
std::string NestedChildren(int depth) {
  std::string text = R"({"name": "Deep")";
  for (int i = 0; i < depth; ++i) text += R"(, "children": [{"name": "n")";
  for (int i = 0; i < depth; ++i) text += "}]";
  return text + "}";
}

struct Breakage {
  const char* what;
  const char* file;  // under the assets folder
  // Replaced once in the file (it must be there); with an empty `from`,
  // `to` is the whole of a new file.
  std::string from, to;
  const char* place;    // in the message after "at "
  const char* message;  // part of the message
};

class BadAssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(SWATHE_TEST_ASSETS, assets.path() / "a", fs::copy_options::recursive);
  }
  void TearDown() override { Store::SetMain(nullptr); }
  fs::path Assets() const { return assets.path() / "a"; }
  Options MakeOptions() const {
    Options o;
    o.mode = RunMode::Headless;
    o.frames = 5;
    o.dataDir = data.path();
    o.assetsDir = Assets();
    return o;
  }
  void Apply(const Breakage& b) {
    const fs::path p = Assets() / b.file;
    std::string text = b.from.empty() ? b.to : ReadText(p);
    if (!b.from.empty()) {
      const size_t at = text.find(b.from);
      ASSERT_NE(at, std::string::npos) << b.what << ": the fixture lost \"" << b.from << "\"";
      text.replace(at, b.from.size(), b.to);
    }
    std::ofstream(p) << text;
  }
  test::TempDir assets;
  test::TempDir data;
};

TEST_F(BadAssetsTest, TheGameDataAsShippedBoots) {
  std::string error;
  EXPECT_TRUE(Game::Boot(MakeOptions(), error)) << error;
}

TEST_F(BadAssetsTest, EachBrokenFileStopsTheLaunchNamingFilePlaceAndWhy) {
  const Breakage cases[] = {
      {"a pool of a billion objects", "scene.json", R"("SpwanNum": 20, "Prefab": "CutGrass")",
       R"("SpwanNum": 1000000000, "Prefab": "CutGrass")", "/PooledObjects/0/SpwanNum",
       "1000000000 is out of range (0 to 1000)"},
      {"a vehicle collider far off its body", "templates/race/PlayerCutter.json",
       R"("center": [0, 0.5, 0], "size": [1.6, 1, 2.2])",
       R"("center": [0, 5000, 0], "size": [1.6, 1, 2.2])", "/components/",
       "5000 is out of range (-1000 to 1000)"},
      {"a negative collider size", "templates/race/PlayerCutter.json", R"("size": [1.6, 1, 2.2])",
       R"("size": [-1.6, 1, 2.2])", "/size", "-1.6 is out of range (0 to 1000)"},
      {"a number beyond float range", "templates/race/PlayerCutter.json",
       R"("size": [1.6, 1, 2.2])", R"("size": [1.6, 1e39, 2.2])", "/size", "1e+39 is out of range"},
      {"a rotation of endless turns", "templates/race/AIHeadReel.json", R"("rotation": [0, 0, 90])",
       R"("rotation": [0, 0, 1e30])", "/rotation", "1e+30 is out of range (-3600 to 3600)"},
      {"an unknown mesh", "templates/race/CropRice.json", R"("mesh": "rice_a")",
       R"("mesh": "rice_q")", "/components/0", "no mesh named \"rice_q\""},
      {"an unknown animation state", "templates/race/AIHeadReel.json", R"("defaultState": "Spin")",
       R"("defaultState": "Spun")", "/components/0",
       "the default state \"Spun\" is not one of the states"},
      {"children nested 15000 deep", "templates/race/Deep.json", "", NestedChildren(15000), "/",
       "nested more than 256 deep"},
      {"children nested 65 deep", "templates/race/Deep.json", "", NestedChildren(65), "/children/0",
       "children nested more than 64 deep"},
      {"a repeat of 100000 x 100000", "templates/race/Huge.json", "",
       R"({"children": [{"name": "a", "repeat": {"count": [100000, 100000]}}]})",
       "/children/0/repeat/count", "out of range (0 to 20000)"},
      {"a repeat whose product is too big", "templates/race/Huge.json", "",
       R"({"children": [{"name": "a", "repeat": {"count": [300, 300, 300]}}]})",
       "/children/0/repeat/count", "27000000 copies; one file holds at most 20000 objects"},
  };
  for (const Breakage& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Assets());
    fs::copy(SWATHE_TEST_ASSETS, Assets(), fs::copy_options::recursive);
    Apply(c);
    std::string error;
    EXPECT_FALSE(Game::Boot(MakeOptions(), error));
    Store::SetMain(nullptr);
    const std::string file = (Assets() / c.file).string();
    EXPECT_NE(error.find(file + ": at "), std::string::npos) << error;
    const size_t at = error.find(": at ");
    ASSERT_NE(at, std::string::npos) << error;
    EXPECT_NE(error.find(c.place, at), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  EXPECT_EQ(RunHeadless(MakeOptions()), 2);  // the last one, as the shell sees it
}

}  // namespace
}  // namespace swathe
