// Live reload at the library and scene level: an adopted library keeps the
// addresses of templates that were there (so references held by prototypes
// and running components build the new contents) and a running scene takes
// exactly the values its file changed.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/scene/SceneReload.hpp"
#include "platform/scene/SceneTestSupport.hpp"

namespace swathe {
namespace {

class Tuned : public Component {
 public:
  struct Step {
    int count = 1;
    void Fields(FieldVisitor& v) { v("count", count); }
  };
  int number = 0;
  float speed = 0;
  std::string text;
  TemplateOf<GameObject> prefab;
  std::vector<float> values;
  std::vector<Step> steps;
  Ref<GameObject> node;
  void Fields(FieldVisitor& v) override {
    v("number", number);
    v("speed", speed);
    v("text", text);
    v("prefab", prefab);
    v("values", values);
    v("steps", steps);
    v("node", node);
  }
};

class SceneReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RegisterTestComponents();
    ComponentRegistry::Register<Tuned>("Tuned");
  }
  // A library of the two templates and a scene, as a data folder holds them.
  static void Fill(TemplateLibrary& lib, const std::string& bitLabel, const std::string& scene,
                   bool extra = false) {
    ASSERT_FALSE(lib.AddTemplateText(
        "Bit", R"({"components": [{"type": "Recorder", "label": ")" + bitLabel + R"("}]})",
        "Bit.json"));
    ASSERT_FALSE(lib.AddTemplateText("Holder",
                                     R"({"components": [{"type": "Tuned", "prefab": "Bit"}],
                      "children": [{"name": "Inner", "template": "Bit"}]})",
                                     "Holder.json"));
    if (extra) {
      ASSERT_FALSE(lib.AddTemplateText("Extra", R"({"name": "Extra"})", "Extra.json"));
    }
    auto err = lib.SetSceneText(scene, "scene.json");
    ASSERT_FALSE(err) << err->ToString();
    err = lib.Link();
    ASSERT_FALSE(err) << err->ToString();
  }
  static std::string SceneWith(const std::string& tuned, const std::string& more = "") {
    return R"({"objects": [{"name": "Manager", "components": [{"type": "Tuned", )" + tuned +
           R"(}], "children": [{"name": "Child"}, {"name": "Other"}]})" + more + "]}";
  }
  Scene scene;
};

TEST_F(SceneReloadTest, AnAdoptedTemplateKeepsItsAddressAndBuildsTheNewContents) {
  TemplateLibrary lib;
  Fill(lib, "old", SceneWith(R"("prefab": "Holder")"));
  scene.Load(*lib.scene());
  const TemplateDef* bit = lib.Find("Bit");
  const TemplateDef* holder = lib.Find("Holder");
  Tuned* running = scene.Find("Manager")->GetComponent<Tuned>();
  ASSERT_EQ(running->prefab.def(), holder);
  {
    TemplateLibrary fresh;
    Fill(fresh, "new", SceneWith(R"("prefab": "Holder")"), /*extra=*/true);
    ASSERT_NE(lib.Adopt(std::move(fresh)), nullptr);
  }  // the fresh library is gone: nothing may point into it now
  EXPECT_EQ(lib.Find("Bit"), bit);
  EXPECT_EQ(lib.Find("Holder"), holder);
  EXPECT_NE(lib.Find("Extra"), nullptr);
  // The running component's reference, the nested entry and the prototype's
  // reference all reach the new Bit.
  GameObject* made = scene.Instantiate(*running->prefab.def());
  ASSERT_EQ(made->childCount(), 1u);
  EXPECT_EQ(made->child(0)->GetComponent<test::Recorder>()->label, "new");
  EXPECT_EQ(made->GetComponent<Tuned>()->prefab.def(), bit);
  EXPECT_EQ(holder->objects[1].nested, bit);
  EXPECT_EQ(lib.scene()->objects[0].prototypes.size(), 1u);
}

TEST_F(SceneReloadTest, ARunningSceneTakesTheValuesTheFileChangedAndKeepsTheRest) {
  TemplateLibrary lib;
  Fill(lib, "old",
       SceneWith(R"("number": 1, "speed": 2, "text": "a", "values": [1, 2],
                   "steps": [{"count": 1}, {"count": 2}], "node": "Manager/Child")",
                 R"(, {"name": "Gone"})"));
  scene.Load(*lib.scene());
  Tuned* live = scene.Find("Manager")->GetComponent<Tuned>();
  live->number = 50;  // the game's own change, which the file does not touch
  GameObject* child = live->node.Get();
  ASSERT_NE(child, nullptr);

  TemplateLibrary fresh;
  Fill(fresh, "old",
       SceneWith(R"("number": 1, "speed": 3, "text": "b", "values": [1, 2, 7],
                   "steps": [{"count": 1}, {"count": 5}], "node": "Manager/Other",
                   "prefab": "Bit")",
                 R"(, {"name": "Added"})"));
  const TemplateDef* before = lib.Adopt(std::move(fresh));
  ASSERT_NE(before, nullptr);
  const std::vector<std::string> notes = ApplySceneChanges(scene, *before, *lib.scene());

  EXPECT_EQ(live->number, 50);
  EXPECT_FLOAT_EQ(live->speed, 3);
  EXPECT_EQ(live->text, "b");
  EXPECT_EQ(live->values, (std::vector<float>{1, 2, 7}));
  ASSERT_EQ(live->steps.size(), 2u);
  EXPECT_EQ(live->steps[1].count, 5);
  EXPECT_EQ(live->prefab.def(), lib.Find("Bit"));
  // An object reference is not moved by a reload.
  EXPECT_EQ(live->node.Get(), child);
  auto noted = [&](const std::string& text) {
    return std::find(notes.begin(), notes.end(), text) != notes.end();
  };
  EXPECT_TRUE(noted("Gone was taken out"));
  EXPECT_TRUE(noted("Added is new"));
  EXPECT_EQ(notes.size(), 2u);
}

TEST_F(SceneReloadTest, AShorterListIsTakenWholeAndTheFieldsAfterItStillLineUp) {
  TemplateLibrary lib;
  Fill(lib, "old", SceneWith(R"("values": [1, 2, 3], "steps": [{"count": 4}], "text": "a")"));
  scene.Load(*lib.scene());
  Tuned* live = scene.Find("Manager")->GetComponent<Tuned>();
  TemplateLibrary fresh;
  Fill(fresh, "old", SceneWith(R"("values": [9], "steps": [{"count": 6}], "text": "a")"));
  const TemplateDef* before = lib.Adopt(std::move(fresh));
  ApplySceneChanges(scene, *before, *lib.scene());
  EXPECT_EQ(live->values, (std::vector<float>{9}));
  ASSERT_EQ(live->steps.size(), 1u);
  EXPECT_EQ(live->steps[0].count, 6);
  EXPECT_EQ(live->text, "a");
}

}  // namespace
}  // namespace swathe
