// Every cutter's vehicle template is the player's vehicle in other colours, so
// a cutter chosen in the collection changes how the vehicle looks and nothing
// else (nameplate, trails, physics). PlayerCutter_NNN.json are copies of
// PlayerCutter.json with their mesh colours changed: when the base changes,
// the copies must be made again from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace {

using nlohmann::json;

json Read(const std::filesystem::path& p) {
  std::ifstream in(p);
  return json::parse(in);
}

// The template with every mesh colour taken out; the colours are collected.
json WithoutColours(json node, std::set<std::string>& colours) {
  if (node.contains("components")) {
    for (json& c : node["components"]) {
      if (c.value("type", "") == "MeshRenderer" && c.contains("color")) {
        colours.insert(c["color"].get<std::string>());
        c.erase("color");
      }
    }
  }
  if (node.contains("children")) {
    for (json& ch : node["children"]) ch = WithoutColours(ch, colours);
  }
  return node;
}

TEST(CutterTemplates, DifferFromThePlayersVehicleOnlyInColour) {
  const std::filesystem::path dir = std::filesystem::path(SWATHE_TEST_ASSETS) / "templates/race";
  std::set<std::string> baseColours;
  const json base = WithoutColours(Read(dir / "PlayerCutter.json"), baseColours);
  int copies = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().stem().string();
    if (name.rfind("PlayerCutter_", 0) != 0) continue;
    ++copies;
    std::set<std::string> colours;
    const json copy = WithoutColours(Read(e.path()), colours);
    EXPECT_EQ(copy, base) << name << " must be PlayerCutter.json with other mesh colours";
    EXPECT_NE(colours, baseColours) << name << " looks the same as the first cutter";
  }
  EXPECT_GE(copies, 7);
}

}  // namespace
