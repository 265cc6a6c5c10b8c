// Every cutter's vehicle template is the player's vehicle in other colours, so
// a cutter chosen in the collection changes how the vehicle looks and nothing
// else (nameplate, trails, physics). PlayerCutter_NNN.json say so themselves:
// each is a copy of PlayerCutter.json with its colours replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/App.hpp"
#include "platform/render/MeshRenderer.hpp"
#include "platform/scene/Template.hpp"
#include "platform/store/Store.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

std::vector<std::string> MeshColours(const TemplateDef& def) {
  std::vector<std::string> out;
  for (const ObjectDef& o : def.objects)
    for (const auto& p : o.prototypes)
      if (auto* m = dynamic_cast<const MeshRenderer*>(p.get()))
        out.push_back(std::to_string(m->color.r) + "," + std::to_string(m->color.g) + "," +
                      std::to_string(m->color.b));
  return out;
}

TEST(CutterTemplates, AreThePlayersVehicleInOtherColours) {
  test::TempDir data;
  Options o;
  o.mode = RunMode::Headless;
  o.dataDir = data.path();
  o.assetsDir = SWATHE_TEST_ASSETS;
  std::string error;
  std::unique_ptr<Game> game = Game::Boot(o, error);
  ASSERT_TRUE(game) << error;
  const TemplateDef* base = TemplateLibrary::Main().Find("PlayerCutter");
  ASSERT_NE(base, nullptr);
  const std::vector<std::string> baseColours = MeshColours(*base);

  const std::filesystem::path dir = std::filesystem::path(SWATHE_TEST_ASSETS) / "templates/race";
  int copies = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().stem().string();
    if (name.rfind("PlayerCutter_", 0) != 0) continue;
    ++copies;
    std::ifstream in(e.path());
    const nlohmann::json file = nlohmann::json::parse(in);
    EXPECT_EQ(file.value("copyOf", ""), "PlayerCutter")
        << name << " must be a copy of PlayerCutter";
    const TemplateDef* def = TemplateLibrary::Main().Find(name);
    ASSERT_NE(def, nullptr) << name;
    ASSERT_EQ(def->objects.size(), base->objects.size()) << name;
    for (size_t i = 0; i < def->objects.size(); ++i)
      EXPECT_EQ(def->objects[i].name, base->objects[i].name) << name;
    const std::vector<std::string> colours = MeshColours(*def);
    EXPECT_EQ(colours.size(), baseColours.size()) << name;
    EXPECT_NE(colours, baseColours) << name << " looks the same as the first cutter";
  }
  EXPECT_GE(copies, 7);
  game.reset();
  Store::SetMain(nullptr);
}

}  // namespace
}  // namespace swathe
