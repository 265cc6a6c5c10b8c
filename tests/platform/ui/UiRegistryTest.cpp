// The toolkit finds canvases and buttons from what is enabled, not by walking
// the scene: its answers must stay those of a walk, in the walk's order, as
// objects are made, hidden, shown, moved and destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Screen.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/ui/UiSystem.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {
namespace {

// What a walk of the whole scene finds: every active, enabled canvas that no
// canvas above it holds, world ones first, then by sortOrder, ties in walk order.
std::vector<Canvas*> WalkedCanvases(Scene& scene) {
  std::vector<Canvas*> out;
  for (GameObject* root : scene.Roots()) {
    for (Canvas* c : root->GetComponentsInChildren<Canvas>()) {
      bool nested = false;
      for (GameObject* g = c->gameObject()->parent(); g; g = g->parent())
        nested |= g->GetComponent<Canvas>() != nullptr;
      if (c->isActiveAndEnabled() && !nested) out.push_back(c);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
    const bool wa = a->renderMode == CanvasMode::WorldSpace,
               wb = b->renderMode == CanvasMode::WorldSpace;
    if (wa != wb) return wa;
    return a->sortOrder < b->sortOrder;
  });
  return out;
}

std::vector<std::string> Names(const std::vector<Canvas*>& canvases) {
  std::vector<std::string> out;
  for (const Canvas* c : canvases) out.push_back(c->gameObject()->name());
  return out;
}

class UiRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { Screen::Set(1280, 720); }

  Canvas* MakeCanvas(const char* name, int sortOrder, GameObject* parent = nullptr) {
    GameObject* go = scene.CreateObject(name, parent);
    auto* c = go->AddComponent<Canvas>();
    c->sortOrder = sortOrder;
    return c;
  }
  // A full-canvas button (so it is on screen and on top where nothing covers it).
  Button* MakeButton(const char* name, const char* handler, GameObject* parent, int* clicks) {
    GameObject* go = scene.CreateObject(name, parent);
    auto* r = go->AddComponent<UiRect>();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    r->size = {0, 0};
    go->AddComponent<UiImage>();
    auto* b = go->AddComponent<Button>();
    b->handler = handler;
    b->onClick = [clicks] { ++*clicks; };
    return b;
  }
  void ExpectCanvases(const std::vector<std::string>& names, const char* step) {
    const std::vector<Canvas*> found = Ui::Canvases(scene);
    EXPECT_EQ(Names(found), names) << step;
    EXPECT_EQ(found, WalkedCanvases(scene)) << step << ": differs from a walk of the scene";
  }

  Scene scene;
};

TEST_F(UiRegistryTest, CanvasesFollowEnableDisableMoveAndDestroyInWalkOrder) {
  Canvas* a = MakeCanvas("A", 0);
  Canvas* b = MakeCanvas("B", 0);
  Canvas* top = MakeCanvas("Top", 5);
  Canvas* world = MakeCanvas("World", 9);
  world->renderMode = CanvasMode::WorldSpace;
  ExpectCanvases({"World", "A", "B", "Top"}, "made");

  // Hidden and shown again, A enables after B but still sorts before it: ties
  // go by place in the scene, not by when a canvas came back.
  a->gameObject()->SetActive(false);
  ExpectCanvases({"World", "B", "Top"}, "object hidden");
  a->gameObject()->SetActive(true);
  ExpectCanvases({"World", "A", "B", "Top"}, "object shown");
  a->SetEnabled(false);
  ExpectCanvases({"World", "B", "Top"}, "component disabled");
  a->SetEnabled(true);
  ExpectCanvases({"World", "A", "B", "Top"}, "component enabled");

  // Moves change the order without any enable or disable.
  a->gameObject()->SetSiblingIndex(3);
  ExpectCanvases({"World", "B", "A", "Top"}, "A moved after B");
  b->gameObject()->SetParent(top->gameObject());
  ExpectCanvases({"World", "A", "Top"}, "B nested under a canvas");
  b->gameObject()->SetParent(nullptr);
  ExpectCanvases({"World", "A", "B", "Top"}, "B back at the end of the roots");
  GameObject* holder = scene.CreateObject("Holder");
  holder->SetActive(false);
  a->gameObject()->SetParent(holder);
  ExpectCanvases({"World", "B", "Top"}, "A under an inactive object");
  holder->SetActive(true);
  ExpectCanvases({"World", "B", "A", "Top"}, "its holder shown");

  scene.Destroy(top->gameObject());
  scene.Frame(1.0 / 60);
  ExpectCanvases({"World", "B", "A"}, "object destroyed");
  scene.Destroy(b);
  scene.Frame(1.0 / 60);
  ExpectCanvases({"World", "A"}, "component destroyed");
  scene.DestroyImmediate(holder);
  ExpectCanvases({"World"}, "holder destroyed at once");
}

TEST_F(UiRegistryTest, ButtonsAreFoundInWalkOrderAndSkippedWhenTheirParentIsHidden) {
  Canvas* canvas = MakeCanvas("Canvas", 0);
  GameObject* panel = scene.CreateObject("Panel", canvas->gameObject());
  auto* full = panel->AddComponent<UiRect>();
  full->anchorMin = {0, 0};
  full->anchorMax = {1, 1};
  full->size = {0, 0};
  int first = 0, second = 0;
  Button* b1 = MakeButton("First", "ButtonGo", panel, &first);
  Button* b2 = MakeButton("Second", "ButtonGo", canvas->gameObject(), &second);

  // Second lies on top (drawn later), so First is found first but covered.
  EXPECT_EQ(Ui::FindButtonByHandler(scene, "ButtonGo"), b1);
  b1->gameObject()->SetActive(false);
  b1->gameObject()->SetActive(true);
  EXPECT_EQ(Ui::FindButtonByHandler(scene, "ButtonGo"), b1) << "re-enabled keeps its place";
  std::string why;
  EXPECT_TRUE(Ui::TapButtonOnScreen(scene, "ButtonGo", &why)) << why;
  EXPECT_EQ(second, 1) << "the covered first button passes, the one on top takes it";
  EXPECT_EQ(first, 0);

  b2->gameObject()->SetParent(panel, false);  // after First, so still on top
  EXPECT_EQ(Ui::FindButtonByHandler(scene, "ButtonGo"), b1);
  b2->gameObject()->SetSiblingIndex(0);
  EXPECT_EQ(Ui::FindButtonByHandler(scene, "ButtonGo"), b2) << "moved ahead of First";
  EXPECT_TRUE(Ui::TapButtonOnScreen(scene, "ButtonGo", &why)) << why;
  EXPECT_EQ(first, 1) << "First now lies on top and takes the tap";

  panel->SetActive(false);
  EXPECT_EQ(Ui::FindButtonByHandler(scene, "ButtonGo"), nullptr);
  EXPECT_FALSE(Ui::TapButton(scene, "ButtonGo"));
  EXPECT_FALSE(Ui::TapButtonOnScreen(scene, "ButtonGo", &why));
  EXPECT_EQ(why, "no button bound to it is shown");
  panel->SetActive(true);
  b1->interactable = false;
  b2->interactable = false;
  EXPECT_FALSE(Ui::TapButtonOnScreen(scene, "ButtonGo", &why));
  EXPECT_EQ(why, "its button \"Canvas/Panel/Second\" is not interactable")
      << "the first in walk order gives the reason";
  scene.DestroyImmediate(panel);
  EXPECT_EQ(Ui::FindButtonByHandler(scene, "ButtonGo"), nullptr);
  EXPECT_EQ(first + second, 2);
}

TEST_F(UiRegistryTest, ScenesKeepTheirOwnCanvasesAndLeaveNoneBehind) {
  MakeCanvas("Mine", 0);
  std::optional<Scene> other;
  other.emplace();
  GameObject* go = other->CreateObject("Theirs");
  go->AddComponent<Canvas>();
  other->CreateObject("Button", go)->AddComponent<Button>()->handler = "ButtonGo";
  EXPECT_EQ(Names(Ui::Canvases(*other)), std::vector<std::string>{"Theirs"});
  EXPECT_NE(Ui::FindButtonByHandler(*other, "ButtonGo"), nullptr);
  ExpectCanvases({"Mine"}, "the other scene's canvas is not ours");
  EXPECT_EQ(Ui::FindButtonByHandler(scene, "ButtonGo"), nullptr);

  // A scene made in the same place once the old one is gone starts empty.
  other.reset();
  other.emplace();
  EXPECT_TRUE(Ui::Canvases(*other).empty());
  EXPECT_EQ(Ui::FindButtonByHandler(*other, "ButtonGo"), nullptr);
  ExpectCanvases({"Mine"}, "after the other scene is gone");
}

}  // namespace
}  // namespace swathe
