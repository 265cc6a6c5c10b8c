// The text size of the menus and panels, on the whole game booted from the
// real assets: every text the screens show stays inside its box at 80, 100
// and 150 percent, in an upright phone window and in 1280x720; texts with room
// grow with the setting and the HUD keeps its own scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/ComfortSettings.hpp"
#include "platform/ui/UiLayout.hpp"
#include "support/GameScreensFixture.hpp"

namespace swathe::test {
namespace {

struct Shape {
  const char* name;
  int width, height;
};
const Shape kShapes[] = {{"phone", 360, 640}, {"big_phone", 720, 1280}, {"desktop", 1280, 720}};

// One drawn text: its glyphs' bounds against its box, in pixels.
struct Drawn {
  bool fits = true;
  float glyphHeight = 0;  // tallest glyph quad
  std::string text;
};

class TextScaleTest : public ScreensTest {
 protected:
  void TearDown() override {
    ComfortSettings::ResetToDefaults();
    ScreensTest::TearDown();
  }
  // Every label with text in the screen canvas "UI" as laid out for `shape`.
  std::map<std::string, Drawn> Texts(const Shape& shape) {
    Frames(1);  // the scale reaches the labels in the frame's late update
    std::map<std::string, Drawn> out;
    const Canvas* canvas = game->scene().Find("UI")->GetComponent<Canvas>();
    std::vector<UiNode> nodes;
    LayoutCanvas(*canvas, Vec2(static_cast<float>(shape.width), static_cast<float>(shape.height)),
                 nullptr, nodes);
    for (const UiNode& node : nodes) {
      const Label* label = node.object->GetComponent<Label>();
      if (!label || !label->enabled() || label->text.empty() || label->color.a <= 0) continue;
      UiMesh mesh;
      label->Build(mesh, node);
      if (mesh.vertices.empty()) continue;
      const UiScreenRect box = node.screenRect();
      float slack = 1.5f;
      if (label->shadowColor.a > 0)
        slack += std::max(std::abs(label->shadowOffset.x) * node.scale.x,
                          std::abs(label->shadowOffset.y) * node.scale.y);
      Drawn d;
      d.text = label->text;
      for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const UiVertex& v = mesh.vertices[i];
        d.fits = d.fits && v.x >= box.min.x - slack && v.x <= box.max.x + slack &&
                 v.y >= box.min.y - slack && v.y <= box.max.y + slack;
      }
      for (size_t i = 0; i + 5 < mesh.vertices.size(); i += 6) {
        float lo = mesh.vertices[i].y, hi = lo;
        for (size_t k = i; k < i + 6; ++k) {
          lo = std::min(lo, mesh.vertices[k].y);
          hi = std::max(hi, mesh.vertices[k].y);
        }
        d.glyphHeight = std::max(d.glyphHeight, hi - lo);
      }
      out[Ui::PathOf(*node.object)] = d;
    }
    return out;
  }
  // Opens one screen of the game (from the menu).
  void Open(const std::string& screen) {
    if (screen == "settings") {
      ASSERT_TRUE(Tap("ButtonSetting"));
    } else if (screen == "comfort") {
      ASSERT_TRUE(Tap("ButtonSetting"));
      ASSERT_TRUE(Tap("ButtonComfort"));
    } else if (screen == "end") {
      gm().SetLevelScore(321);
      gm().GameOver(true);
    } else if (screen == "pause") {
      ASSERT_TRUE(Tap("ButtonStartGame"));
      Frames(30);
      ASSERT_TRUE(Tap("ButtonPause"));
    }
    Frames(40);  // entry tweens done
  }
};

TEST_F(TextScaleTest, EveryTextStaysInItsBoxAtEveryScaleInPhoneAndDesktopWindows) {
  int grown = 0, checked = 0;
  for (const char* screen : {"menu", "settings", "comfort", "end", "pause"}) {
    Boot();
    Open(screen);
    for (const Shape& shape : kShapes) {
      SCOPED_TRACE(std::string(screen) + " " + shape.name);
      ComfortSettings::textScale = 100;
      const std::map<std::string, Drawn> base = Texts(shape);
      ASSERT_GT(base.size(), 2u);
      for (const auto& [path, d] : base) EXPECT_TRUE(d.fits) << path << " \"" << d.text << "\"";
      for (int percent : {80, 150}) {
        ComfortSettings::textScale = percent;
        const std::map<std::string, Drawn> scaled = Texts(shape);
        for (const auto& [path, d] : scaled) {
          ++checked;
          EXPECT_TRUE(d.fits) << percent << "% " << path << " \"" << d.text << "\"";
          const auto at = base.find(path);
          if (at == base.end() || at->second.glyphHeight <= 0) continue;
          const float ratio = d.glyphHeight / at->second.glyphHeight;
          const bool hud = path.rfind("UI/GamePanel", 0) == 0;
          if (hud || percent == 80) {
            // The HUD has a scale of its own; smaller always has room.
            EXPECT_NEAR(ratio, hud ? 1.0f : 0.8f, 0.08f) << percent << "% " << path;
          } else {
            EXPECT_GE(ratio, 0.97f) << path << " never shrinks below its authored size";
            EXPECT_LE(ratio, 1.55f) << path;
            grown += ratio > 1.3f;
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 100);
  EXPECT_GT(grown, 30) << "most texts have room to grow";
}

TEST_F(TextScaleTest, TheComfortButtonStepsTheTextSizeAndStoresIt) {
  Open("comfort");
  const Shape& phone = kShapes[0];
  const std::string title = "UI/ComfortPanel/Window/Title";
  const float before = Texts(phone)[title].glyphHeight;
  ASSERT_GT(before, 0);
  const char* steps[] = {"115%", "130%", "150%", "80%"};
  for (const char* want : steps) {
    ASSERT_TRUE(Tap("ButtonTextScale"));
    EXPECT_EQ(game->scene()
                  .Find("UI/ComfortPanel/Window/TextScale/Value/Text")
                  ->GetComponent<Label>()
                  ->text,
              want);
  }
  EXPECT_EQ(ComfortSettings::textScale, 80);
  EXPECT_NEAR(Texts(phone)[title].glyphHeight / before, 0.8f, 0.05f);
  StoreOpenResult s = Store::Open(dir.path());
  ASSERT_TRUE(s.store);
  EXPECT_EQ(s.store->GetInt("TextScale", -1), 80);
  ComfortSettings::textScale = 100;
  ComfortSettings::Load(*s.store);
  EXPECT_EQ(ComfortSettings::textScale, 80);
  for (int bad : {0, 101, 200, -80}) {
    s.store->SetInt("TextScale", bad);
    ComfortSettings::Load(*s.store);
    EXPECT_EQ(ComfortSettings::textScale, 100) << bad;
  }
}

}  // namespace
}  // namespace swathe::test
