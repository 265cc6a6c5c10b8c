/*
 * Tests how JSON text becomes game objects: it is added to a TemplateLibrary, Link() settles what
 * depends on other files, and a Scene then instantiates the linked definitions. The fixture
 * supplies a registered Sample component, a layer list and a scene; tests that expect errors
 * mostly build a library of their own, so one bad text cannot affect another. Add and Link calls
 * return an optional LoadError, so ASSERT_FALSE on them means success. Later tests cover loading
 * from folders, loading in steps, and trees prepared ahead of being placed. Hook order is read
 * from the journal that the Recorder components write to.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/scene/SceneTestSupport.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

// A component with one field of every kind the loader reads.
class Sample : public Component {
 public:
  enum class Kind { Grass, Flower, Rice };
  // An element of a list of structures. A key the JSON leaves out keeps the initial value given
  // here, so {"id": "003"} loads with a count of 1.
  struct Record {
    std::string id = "001";
    int count = 1;
    void Fields(FieldVisitor& v) {
      v("id", id);
      v("count", count);
    }
  };
  int number = 0;
  float speed = 0;
  float share = 0;
  bool flag = false;
  std::string text;
  Vec3 offset{0, 0, 0};
  Color color;
  LayerMask mask;
  Kind kind = Kind::Grass;
  // Written in JSON as a path such as "Body/Gears". The loaded value differs per instance, since
  // it has to point into that instance's own tree.
  Ref<GameObject> node;
  Ref<test::Recorder> recorder;
  // Written in JSON as a template's name. It refers to a definition to instantiate later, not to
  // an object that already exists.
  TemplateOf<GameObject> prefab;
  std::vector<Record> records;
  std::vector<float> values;
  std::vector<Ref<GameObject>> nodes;
  // Instances of one template read the same list. Edit() gives the caller a list of its own before
  // it changes anything, so the other instances and the template stay as they were.
  SharedList<std::string> looks;

  // The texts passed here are the JSON keys. A key in the file that is not visited is reported as
  // "unknown field", so a new member must be listed here before a template can set it.
  void Fields(FieldVisitor& v) override {
    v("number", number);
    v("speed", speed);
    // This field brings its own range, so 2 is refused with "out of range (0 to 1)". Numbers
    // visited without one, such as speed and number, are held to -1000000 to 1000000.
    v("share", share, FieldRange{0, 1});
    v("flag", flag);
    v("text", text);
    v("offset", offset);
    v("color", color);
    v("mask", mask);
    v("kind", kind);
    v("node", node);
    v("recorder", recorder);
    v("prefab", prefab);
    v("records", records);
    v("values", values);
    v("nodes", nodes);
    v("looks", looks);
  }
};

}  // namespace

// An explicit specialization cannot be written inside the unnamed namespace when its primary
// template lives outside it, which is why that namespace is closed here and opened again below.
template <>
struct EnumNames<Sample::Kind> {
  // Must keep the order of the enumerators: "Rice" is the third text and Kind::Rice has the value
  // 2. A text that is not listed is a load error.
  static constexpr const char* names[] = {"Grass", "Flower", "Rice"};
};

namespace {

class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RegisterTestComponents();
    // SetUp runs before each test of the fixture, so within one process the same name is
    // registered again and again; registration has to accept that.
    ComponentRegistry::Register<Sample>("Sample");
    // A layer's number is its place in this list: "Water" is fifth and so 4, "Plane" is ninth and
    // so 8. Removing or moving an entry would change the numbers and mask bits the first test
    // expects.
    lib.SetLayers(
        {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "", "Plane"});
  }
  // Declared before the scene and so destroyed after it: the scene's objects go before the
  // definitions they were made from.
  TemplateLibrary lib;
  Scene scene;
};

TEST_F(TemplateTest, FieldsOfEveryKindLoadAndReferencesResolvePerInstance) {
  // Thing's "prefab" names this template, so it has to be in the library by the time Link() looks
  // for it.
  ASSERT_FALSE(lib.AddTemplateText("Bit", R"({"components": [{"type": "Recorder"}]})", "bit.json"));
  auto err = lib.AddTemplateText("Thing", R"({
    "name": "Thing", "tag": "Player", "layer": "Plane",
    "components": [{"type": "Sample", "number": 3, "speed": 2.5, "flag": true, "text": "hi",
      "offset": [1, 2, 3], "color": "#ff000080", "mask": ["Plane", "Water"], "kind": "Rice",
      "node": "Body/Gears", "recorder": "Body", "prefab": "Bit",
      "records": [{"id": "002", "count": 4}, {"id": "003"}], "values": [0.5, 1],
      "nodes": ["Body", "Body/Gears"], "looks": ["a", "b", "c"]}],
    "children": [{"name": "Body", "components": [{"type": "Recorder", "label": "body"}],
                  "children": [{"name": "Gears", "position": [0, 1, 0]}]}]
  })",
                                 "thing.json");
  ASSERT_FALSE(err) << err->ToString();
  ASSERT_FALSE(lib.Link());
  const TemplateDef* def = lib.Find("Thing");
  ASSERT_NE(def, nullptr);

  GameObject* a = scene.Instantiate(*def);
  // A second instance of the same definition shows what belongs to one instance (the references)
  // and what is common to both (the shared list).
  GameObject* b = scene.Instantiate(*def);
  auto* sa = a->GetComponent<Sample>();
  auto* sb = b->GetComponent<Sample>();
  ASSERT_TRUE(sa && sb);
  EXPECT_EQ(a->tag(), "Player");
  EXPECT_EQ(a->layer(), 8);
  EXPECT_EQ(sa->number, 3);
  EXPECT_FLOAT_EQ(sa->speed, 2.5f);
  EXPECT_TRUE(sa->flag);
  EXPECT_EQ(sa->text, "hi");
  EXPECT_EQ(sa->offset, Vec3(1, 2, 3));
  EXPECT_FLOAT_EQ(sa->color.r, 1.0f);
  // The colour text is red, green, blue, alpha in hex pairs. The last pair of "#ff000080" is 0x80,
  // which is 128 of 255.
  EXPECT_NEAR(sa->color.a, 128 / 255.0f, 1e-6);
  // Each layer name sets the bit of its number: Plane gives bit 8 (256) and Water bit 4 (16),
  // together 272. The order of the names in the JSON does not matter.
  EXPECT_EQ(sa->mask.bits, (1u << 8) | (1u << 4));
  EXPECT_EQ(sa->kind, Sample::Kind::Rice);
  ASSERT_EQ(sa->records.size(), 2u);
  EXPECT_EQ(sa->records[0].count, 4);
  EXPECT_EQ(sa->records[1].id, "003");
  EXPECT_EQ(sa->records[1].count, 1);  // defaults stay
  EXPECT_EQ(sa->values, (std::vector<float>{0.5f, 1.0f}));
  // References point into each instance's own tree.
  EXPECT_EQ(sa->node.Get(), a->FindChild("Body/Gears"));
  EXPECT_EQ(sb->node.Get(), b->FindChild("Body/Gears"));
  EXPECT_NE(sa->node.Get(), sb->node.Get());
  ASSERT_TRUE(sa->recorder);
  EXPECT_EQ(sa->recorder->label, "body");
  // The path names an object, but the reference is to a component, so the loader picks the
  // Recorder on Body. A path to an object without one is an error, tested further down.
  EXPECT_EQ(sa->recorder->gameObject(), a->FindChild("Body"));
  // A list of references resolves per instance too.
  ASSERT_EQ(sa->nodes.size(), 2u);
  EXPECT_EQ(sa->nodes[0].Get(), a->FindChild("Body"));
  EXPECT_EQ(sb->nodes[1].Get(), b->FindChild("Body/Gears"));
  // A shared list: every copy reads the one list until a copy edits its own.
  EXPECT_EQ(sa->looks.items(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(sa->looks.SharesWith(sb->looks));
  sb->looks.Edit().push_back("d");
  EXPECT_FALSE(sa->looks.SharesWith(sb->looks));
  EXPECT_EQ(sa->looks.size(), 3u);
  EXPECT_EQ(sb->looks.size(), 4u);
  // An instance made after the edit still has three entries, so sb's "d" did not reach the
  // template's own list.
  EXPECT_EQ(scene.Instantiate(*def)->GetComponent<Sample>()->looks.size(), 3u);
  ASSERT_TRUE(sa->prefab);
  GameObject* bit = Instantiate(scene, sa->prefab);
  // Bit's JSON gives no name, so the root object takes the name the template was added under.
  EXPECT_EQ(bit->name(), "Bit");
  EXPECT_NE(bit->GetComponent<test::Recorder>(), nullptr);
}

TEST_F(TemplateTest, ComponentsMadeFromTemplatesGetEveryHook) {
  ASSERT_FALSE(lib.AddTemplateText("R", R"({"components": [{"type": "Recorder", "label": "t"}]})",
                                   "r.json"));
  ASSERT_FALSE(lib.Link());
  // The journal belongs to no fixture object, so entries left from earlier recorders could spoil
  // the exact comparison below.
  test::Journal().clear();
  scene.Instantiate(*lib.Find("R"));
  // Awake and OnEnable come with the instantiation itself; Start, Update and LateUpdate need a
  // frame to run.
  scene.Frame(1.0 / 60);
  EXPECT_EQ(test::Journal(), (std::vector<std::string>{"t.Awake", "t.OnEnable", "t.Start",
                                                       "t.Update", "t.LateUpdate"}));
}

// The count and step are given per axis. Copy (x, y, z) stands at position + (2x, 0y, 5z), and 3 *
// 1 * 2 makes six copies, each with its own components and children.
TEST_F(TemplateTest, RepeatFormMakesARowOrGrid) {
  auto err = lib.AddTemplateText("Row", R"({
    "children": [
      {"name": "Crop", "position": [1, 0, 0], "repeat": {"count": [3, 1, 2], "step": [2, 0, 5]},
       "components": [{"type": "Recorder"}], "children": [{"name": "Leaf"}]},
      {"name": "End"}
    ]})",
                                 "row.json");
  ASSERT_FALSE(err) << err->ToString();
  ASSERT_FALSE(lib.Link());
  GameObject* row = scene.Instantiate(*lib.Find("Row"));
  ASSERT_EQ(row->childCount(), 7u);
  // The definition counts the copies, not the two entries in the file: six of Crop plus End.
  EXPECT_EQ(lib.Find("Row")->RootChildCount(), 7u);
  // x runs fastest, then z. Index 4 is copy (1, 0, 1), so 1 + 1 * 2 = 3 in x and 0 + 1 * 5 = 5 in
  // z.
  const Vec3 expected[] = {{1, 0, 0}, {3, 0, 0}, {5, 0, 0}, {1, 0, 5}, {3, 0, 5}, {5, 0, 5}};
  for (size_t i = 0; i < 6; ++i) {
    GameObject* c = row->child(i);
    EXPECT_EQ(c->name(), "Crop");
    EXPECT_EQ(c->transform().localPosition(), expected[i]) << i;
    EXPECT_EQ(c->childCount(), 1u);
    EXPECT_NE(c->GetComponent<test::Recorder>(), nullptr);
  }
  // Entries keep their file order, so whatever follows a repeat comes after the last of its
  // copies.
  EXPECT_EQ(row->child(6)->name(), "End");
}

// An entry that names a template gets that template's whole tree, and the keys written in the
// entry replace those of the tree's root. Keys it leaves out come from the template.
TEST_F(TemplateTest, NestedTemplateEntriesOverrideTheRoot) {
  ASSERT_FALSE(lib.AddTemplateText("Grass", R"({"tag": "Crop", "scale": [2, 2, 2],
      "components": [{"type": "Recorder", "label": "g"}], "children": [{"name": "Blade"}]})",
                                   "grass.json"));
  ASSERT_FALSE(lib.AddTemplateText("Field", R"({"children": [
      {"template": "Grass", "position": [0, 0, 3]},
      {"template": "Grass", "name": "Other", "tag": "X", "active": false}]})",
                                   "field.json"));
  ASSERT_FALSE(lib.Link());
  GameObject* f = scene.Instantiate(*lib.Find("Field"));
  ASSERT_EQ(f->childCount(), 2u);
  GameObject* g0 = f->child(0);
  // Neither the entry nor grass.json gives a name, so the template's own name is used. The tag and
  // scale come from grass.json, and only the position comes from the entry.
  EXPECT_EQ(g0->name(), "Grass");
  EXPECT_EQ(g0->tag(), "Crop");
  EXPECT_EQ(g0->transform().localPosition(), Vec3(0, 0, 3));
  EXPECT_EQ(g0->transform().localScale(), Vec3(2, 2, 2));
  EXPECT_NE(g0->FindChild("Blade"), nullptr);
  GameObject* g1 = f->child(1);
  EXPECT_EQ(g1->name(), "Other");
  EXPECT_EQ(g1->tag(), "X");
  EXPECT_FALSE(g1->activeSelf());
}

// One text with one thing wrong in it. The place must match exactly, as keys and list indices from
// the top of the file; the message need only contain the given part. The label just identifies the
// case when an expectation fails.
struct BadCase {
  const char* label;
  const char* json;
  const char* where;    // expected place in the file
  const char* message;  // expected part of the message
};

TEST_F(TemplateTest, LoadErrorsNameTheFileAndThePlace) {
  // The large numbers are chosen for how they would go wrong. 1e39 is above the largest float,
  // about 3.4e38. 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits, so the range has to
  // be checked before narrowing. For [200, 200] both counts are within 20000 but their product,
  // 40000, is not; for [100000, 100000] a single count already fails.
  const BadCase cases[] = {
      {"unknown component", R"({"components": [{"type": "Nope"}]})", "/components/0/type",
       "unknown component \"Nope\""},
      {"unknown field", R"({"components": [{"type": "Sample", "nubmer": 1}]})",
       "/components/0/nubmer", "unknown field"},
      {"wrong type", R"({"components": [{"type": "Sample", "number": "three"}]})",
       "/components/0/number", "expected an integer, found a text"},
      {"fraction for an integer", R"({"components": [{"type": "Sample", "number": 1.5}]})",
       "/components/0/number", "expected an integer"},
      {"short vector", R"({"components": [{"type": "Sample", "offset": [1, 2]}]})",
       "/components/0/offset", "list of 3 numbers"},
      {"dangling path", R"({"components": [{"type": "Sample", "node": "Body/Nothing"}],
                           "children": [{"name": "Body"}]})",
       "/components/0/node", "points at nothing"},
      {"path to the wrong kind", R"({"components": [{"type": "Sample", "recorder": "Body"}],
                                   "children": [{"name": "Body"}]})",
       "/components/0/recorder", "has no test::Recorder"},
      {"missing template", R"({"components": [{"type": "Sample", "prefab": "Ghost"}]})",
       "/components/0/prefab", "no template named \"Ghost\""},
      {"missing nested template", R"({"children": [{"template": "Ghost"}]})",
       "/children/0/template", "no template named \"Ghost\""},
      {"unknown enum value", R"({"components": [{"type": "Sample", "kind": "Cactus"}]})",
       "/components/0/kind", "unknown value \"Cactus\""},
      {"unknown layer", R"({"layer": "Lava"})", "/layer", "no layer named \"Lava\""},
      {"unknown object key", R"({"children": [{"name": "a", "postion": [0, 0, 0]}]})",
       "/children/0/postion", "unknown key"},
      {"bad record field", R"({"components": [{"type": "Sample", "records": [{"id": 7}]}]})",
       "/components/0/records/0/id", "expected a text"},
      {"bad repeat", R"({"children": [{"name": "a", "repeat": {"count": "many"}}]})",
       "/children/0/repeat/count", "whole number"},
      // Every number has a range: its field's own, or one well inside float range.
      {"beyond float range", R"({"components": [{"type": "Sample", "speed": 1e39}]})",
       "/components/0/speed", "1e+39 is out of range (-1000000 to 1000000)"},
      {"a vector beyond float range",
       R"({"components": [{"type": "Sample", "offset": [0, 1e300, 0]}]})", "/components/0/offset",
       "1e+300 is out of range"},
      {"a list of numbers", R"({"components": [{"type": "Sample", "values": [1, -2e7]}]})",
       "/components/0/values/1", "-20000000.0 is out of range (-1000000 to 1000000)"},
      {"an integer", R"({"components": [{"type": "Sample", "number": 1000000000}]})",
       "/components/0/number", "1000000000 is out of range (-1000000 to 1000000)"},
      {"a field's own range", R"({"components": [{"type": "Sample", "share": 2}]})",
       "/components/0/share", "2 is out of range (0 to 1)"},
      {"a pose", R"({"children": [{"name": "a", "rotation": [0, 1e30, 0]}]})",
       "/children/0/rotation", "1e+30 is out of range (-3600 to 3600)"},
      {"a huge count that would wrap",
       R"({"children": [{"name": "a", "repeat": {"count": 4294967297}}]})",
       "/children/0/repeat/count", "4294967297 is out of range (0 to 20000)"},
      {"a repeat step beyond float range",
       R"({"children": [{"name": "a", "repeat": {"count": 2, "step": [1e39, 0, 0]}}]})",
       "/children/0/repeat/step", "out of range"},
      {"a repeat too big to build",
       R"({"children": [{"name": "a", "repeat": {"count": [100000, 100000]}}]})",
       "/children/0/repeat/count", "out of range (0 to 20000)"},
      {"a grid too big to build",
       R"({"children": [{"name": "a", "repeat": {"count": [200, 200]}}]})",
       "/children/0/repeat/count", "40000 copies; one file holds at most 20000 objects"},
  };
  for (const BadCase& c : cases) {
    TemplateLibrary l;
    std::optional<LoadError> err = l.AddTemplateText("T", c.json, "bad.json");
    // Templates may be added in any order, so a name that matches nothing can only be reported at
    // Link(), while faults within the text can show up when it is added. The cases accept either
    // stage, but the error must name the file and place all the same.
    if (!err) err = l.Link();
    ASSERT_TRUE(err) << c.label;
    EXPECT_EQ(err->file, "bad.json") << c.label;
    EXPECT_EQ(err->where, c.where) << c.label;
    EXPECT_NE(err->message.find(c.message), std::string::npos) << c.label << ": " << err->message;
  }
}

// A copy takes the JSON of its original and swaps listed texts for others. Pink replaces
// "#0000ffff", a value that Blue has and Red does not, so Blue must be complete before Pink is
// made from it, whatever order they were added in.
TEST_F(TemplateTest, ACopySwapsValuesAllAtOnceAndMayComeFirst) {
  // A copy of a copy, added before the copy it copies, which comes before its original.
  ASSERT_FALSE(lib.AddTemplateText(
      "Pink", R"({"copyOf": "Blue", "replace": {"#0000ffff": "#ff80c0ff"}})", "pink.json"));
  // The swaps must happen together. One after the other, "front" would turn into "back" and then
  // both texts into "front", and Red's two values could no longer be told apart.
  ASSERT_FALSE(lib.AddTemplateText("Blue", R"({"copyOf": "Red",
      "replace": {"#ff0000ff": "#0000ffff", "front": "back", "back": "front"}})",
                                   "blue.json"));
  ASSERT_FALSE(lib.AddTemplateText("Red", R"({"name": "Car",
      "components": [{"type": "Sample", "color": "#ff0000ff", "text": "front", "node": "Body"}],
      "children": [{"name": "Body", "components": [{"type": "Recorder", "label": "back"}]}]})",
                                   "red.json"));
  // The three were added in the reverse of the order they depend on each other, so this is the
  // first point where all originals are known.
  ASSERT_FALSE(lib.Link());
  struct Look {
    const char* name;
    Color color;
    const char* text;
    const char* label;
  };
  // Pink's "#ff80c0ff" has 0x80 = 128 for green and 0xc0 = 192 for blue.
  const Look looks[] = {{"Red", {1, 0, 0, 1}, "front", "back"},
                        {"Blue", {0, 0, 1, 1}, "back", "front"},  // the two texts trade places
                        {"Pink", {1, 128 / 255.0f, 192 / 255.0f, 1}, "back", "front"}};
  for (const Look& l : looks) {
    ASSERT_NE(lib.Find(l.name), nullptr) << l.name;
    GameObject* g = scene.Instantiate(*lib.Find(l.name));
    EXPECT_EQ(g->name(), "Car") << l.name;  // the root keeps the original's name
    auto* s = g->GetComponent<Sample>();
    EXPECT_NEAR(s->color.g, l.color.g, 1e-6) << l.name;
    EXPECT_NEAR(s->color.b, l.color.b, 1e-6) << l.name;
    EXPECT_EQ(s->text, l.text) << l.name;
    EXPECT_EQ(s->node.Get(), g->FindChild("Body")) << l.name;
    // The label sits on a component of a child, so this checks that replacing reaches down the
    // whole tree and not just the root.
    EXPECT_EQ(g->FindChild("Body")->GetComponent<test::Recorder>()->label, l.label) << l.name;
  }
}

TEST_F(TemplateTest, BadCopiesAreErrorsThatNameTheCopy) {
  // Holds the text "a", which one case tries to replace with a number, and the type "Sample",
  // which another replaces with an unknown component.
  const char* kBase = R"({"components": [{"type": "Sample", "text": "a"}]})";
  struct CopyCase {
    const char* label;
    const char* json;
    const char* where;
    const char* message;
  };
  // In the last case the copy itself is well formed, and the fault only appears once the swapped
  // text is read as a template. The place is then one within the copied content,
  // /components/0/type, though copy.json has no such key.
  const CopyCase cases[] = {
      {"no such original", R"({"copyOf": "Ghost"})", "/copyOf",
       "no template named \"Ghost\" to copy"},
      {"a value the original lacks", R"({"copyOf": "Base", "replace": {"z": "y"}})", "/replace/z",
       "holds no value \"z\""},
      {"not a text to put in", R"({"copyOf": "Base", "replace": {"a": 3}})", "/replace/a",
       "expected the text"},
      {"more than a copy", R"({"copyOf": "Base", "components": []})", "/components",
       "just \"copyOf\" and \"replace\""},
      {"a copy of itself", R"({"copyOf": "Copy"})", "/copyOf", "copies of each other"},
      {"a value the original cannot take", R"({"copyOf": "Base", "replace": {"Sample": "Nope"}})",
       "/components/0/type", "unknown component \"Nope\""},
  };
  for (const CopyCase& c : cases) {
    TemplateLibrary l;
    ASSERT_FALSE(l.AddTemplateText("Base", kBase, "base.json"));
    std::optional<LoadError> err = l.AddTemplateText("Copy", c.json, "copy.json");
    if (!err) err = l.Link();
    ASSERT_TRUE(err) << c.label;
    // Checks that the file text begins with copy.json and allows more to follow it. The blame
    // belongs to the copy, since base.json loads without error.
    EXPECT_EQ(err->file.rfind("copy.json", 0), 0u) << c.label << ": " << err->file;
    EXPECT_EQ(err->where, c.where) << c.label;
    EXPECT_NE(err->message.find(c.message), std::string::npos) << c.label << ": " << err->message;
  }
  // Two copies of each other, and a name taken twice.
  TemplateLibrary l;
  ASSERT_FALSE(l.AddTemplateText("A", R"({"copyOf": "B"})", "a.json"));
  ASSERT_FALSE(l.AddTemplateText("B", R"({"copyOf": "A"})", "b.json"));
  std::optional<LoadError> err = l.Link();
  ASSERT_TRUE(err);
  EXPECT_NE(err->message.find("in a circle"), std::string::npos) << err->message;
  // A failed Link() does not free the names: "A" still belongs to a.json, and the error names that
  // file so that both can be found.
  err = l.AddTemplateText("A", kBase, "again.json");
  ASSERT_TRUE(err);
  EXPECT_NE(err->message.find("already exists (a.json)"), std::string::npos) << err->message;
}

TEST_F(TemplateTest, BrokenJsonAndSelfNestingAreErrors) {
  TemplateLibrary l;
  auto err = l.AddTemplateText("T", "{\"name\": ", "t.json");
  ASSERT_TRUE(err);
  EXPECT_NE(err->message.find("not valid JSON"), std::string::npos);
  // A number no double holds is refused the same way, not thrown past the loader.
  err = l.AddTemplateText("U", R"({"position": [1e99999, 0, 0]})", "u.json");
  ASSERT_TRUE(err);
  EXPECT_NE(err->message.find("not valid JSON"), std::string::npos) << err->message;
  // Either file is valid alone, so only Link(), which sees both, can find the circle. Expanding it
  // would never end.
  TemplateLibrary loop;
  ASSERT_FALSE(loop.AddTemplateText("A", R"({"children": [{"template": "B"}]})", "a.json"));
  ASSERT_FALSE(loop.AddTemplateText("B", R"({"children": [{"template": "A"}]})", "b.json"));
  err = loop.Link();
  ASSERT_TRUE(err);
  EXPECT_NE(err->message.find("contains itself"), std::string::npos);
}

// Text that would nest objects (or any JSON) deeper than the loader and the
// scene can walk is refused with a message, not a stack overflow.
TEST_F(TemplateTest, DeepNestingIsRefusedNotOverflowed) {
  // Returns a leaf wrapped in the given number of parents. A depth of 1 gives {"name": "n",
  // "children": [{"name": "leaf"}]}.
  auto nestedChildren = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"name": "n", "children": [)";
    text += R"({"name": "leaf"})";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text;
  };
  struct Case {
    std::string json;
    const char* message;  // empty: loads
  };
  // There are two limits. A level of children adds two levels of JSON, an object and a list, so 65
  // levels make 131 and pass the JSON limit of 256, and the limit on children answers. 15000
  // levels make 30001 and meet the JSON limit first. The last case has no deep children at all,
  // only brackets.
  const Case cases[] = {
      {nestedChildren(64), ""},
      {nestedChildren(65), "children nested more than 64 deep"},
      {nestedChildren(15000), "nested more than 256 deep"},
      {R"({"components": [{"type": "Sample", "values": )" + std::string(100000, '[') +
           std::string(100000, ']') + "}]}",
       "nested more than 256 deep"},
  };
  for (const Case& c : cases) {
    TemplateLibrary l;
    std::optional<LoadError> err = l.AddTemplateText("T", c.json, "deep.json");
    if (!err) err = l.Link();
    if (!*c.message) {
      EXPECT_FALSE(err) << err->ToString();
      continue;
    }
    ASSERT_TRUE(err) << c.message;
    EXPECT_EQ(err->file, "deep.json");
    EXPECT_NE(err->message.find(c.message), std::string::npos) << err->ToString();
  }
}

// Nested templates count too: what one instantiation would build is bounded.
TEST_F(TemplateTest, NestedTemplatesCountTowardsTheLimits) {
  // T0 is a line of 41 objects, its deepest one 40 below the root. Each further template holds the
  // one before as its child and so adds one level: with n links the deepest object is 40 + n below
  // the root.
  auto chain = [](TemplateLibrary& l, int links) {
    std::string deep = R"({"name": "d")";
    // The innermost object is closed first, so its brace leads, and each added level appends its
    // own "]}" after it.
    std::string close = "}";
    for (int i = 0; i < 40; ++i) {
      deep += R"(, "children": [{"name": "d")";
      close += "]}";
    }
    EXPECT_FALSE(l.AddTemplateText("T0", deep + close, "t0.json"));
    for (int i = 1; i <= links; ++i)
      EXPECT_FALSE(
          l.AddTemplateText("T" + std::to_string(i),
                            R"({"children": [{"template": "T)" + std::to_string(i - 1) + R"("}]})",
                            "t" + std::to_string(i) + ".json"));
  };
  TemplateLibrary shallow;
  // Reaches 40 + 10 = 50 levels, within the limit of 64.
  chain(shallow, 10);
  EXPECT_FALSE(shallow.Link());
  TemplateLibrary deep;
  // Reaches 40 + 30 = 70. T25 is the first template with 65 levels, the number in the message,
  // although no single file here is deeper than 40.
  chain(deep, 30);
  std::optional<LoadError> err = deep.Link();
  ASSERT_TRUE(err);
  EXPECT_NE(err->message.find("holds objects nested 65 deep with the templates it holds"),
            std::string::npos)
      << err->ToString();

  // 150 x 150 copies of one object each: small files, too much to build.
  TemplateLibrary wide;
  ASSERT_FALSE(wide.AddTemplateText(
      "Row", R"({"children": [{"name": "a", "repeat": {"count": 150}}]})", "row.json"));
  ASSERT_FALSE(wide.AddTemplateText(
      "Field", R"({"children": [{"template": "Row", "repeat": {"count": 150}}]})", "field.json"));
  err = wide.Link();
  ASSERT_TRUE(err);
  // Row alone is within the limit; it is Field that multiplies it to 22500 objects, so Field's
  // file is the one to blame.
  EXPECT_EQ(err->file, "field.json");
  EXPECT_NE(err->message.find("makes more than 20000 objects"), std::string::npos)
      << err->ToString();
}

// A failed file leaves nothing behind that a later Link() would trip over.
TEST_F(TemplateTest, AFailedFileLeavesNoChecksBehind) {
  TemplateLibrary l;
  // Fails because of the number "x", but the same component also names a template that does not
  // exist. Had a check for "Ghost" been kept, the Link() below would report it.
  EXPECT_TRUE(l.AddTemplateText(
      "T", R"({"components": [{"type": "Sample", "prefab": "Ghost", "number": "x"}]})", "t.json"));
  // The 7 is no object, so the scene fails after its first entry, which again names "Ghost".
  EXPECT_TRUE(l.SetSceneText(
      R"({"objects": [{"name": "A", "components": [{"type": "Sample", "prefab": "Ghost"}]}, 7]})",
      "scene.json"));
  EXPECT_FALSE(l.Link()) << "the failed files' checks went with them";
  // A scene read again replaces the old one, and the old one's checks.
  EXPECT_FALSE(l.SetSceneText(
      R"({"objects": [{"name": "A", "components": [{"type": "Sample", "prefab": "Ghost"}]}]})",
      "scene.json"));
  // The read before this one succeeded, since a missing template is only looked for at Link(). Its
  // check must go when this scene takes its place.
  EXPECT_FALSE(l.SetSceneText(R"({"objects": [{"name": "B"}]})", "scene.json"));
  EXPECT_FALSE(l.Link());
}

TEST_F(TemplateTest, ADirectoryLoadsTheSceneAndItsTemplates) {
  test::TempDir dir;
  // Output streams do not create folders, so they must exist before the files are written.
  std::filesystem::create_directories(dir.path() / "templates" / "crops");
  // The stream is a temporary that ends with its statement, which flushes and closes the file
  // before anything reads it. The other files here are written the same way.
  std::ofstream(dir / "scene.json") << R"({
    "settings": {"physicsStep": 0.0166667, "layers": ["Default", "Plane"]},
    "objects": [{"name": "Manager", "components": [{"type": "Sample", "prefab": "Grass",
                  "node": "World/Ground"}]},
                {"name": "World", "children": [{"name": "Ground", "layer": "Plane"}]}]})";
  // The file lies in a subfolder, yet the scene calls it just "Grass": folders below templates are
  // searched, and the name is the file name without its extension.
  std::ofstream(dir.path() / "templates" / "crops" / "Grass.json")
      << R"({"components": [{"type": "Recorder"}]})";
  TemplateLibrary l;
  auto err = l.LoadDirectory(dir.path());
  ASSERT_FALSE(err) << err->ToString();
  EXPECT_NEAR(l.sceneSettings().physicsStep, 1 / 60.0f, 1e-5);
  scene.ApplySettings(l.sceneSettings());
  scene.Load(*l.scene());
  GameObject* m = scene.Find("Manager");
  ASSERT_NE(m, nullptr);
  auto* s = m->GetComponent<Sample>();
  // Manager comes before World in the file and is a root of its own, so its path is looked up from
  // the scene's roots and can only be resolved once they all exist.
  EXPECT_EQ(s->node.Get(), scene.Find("World/Ground"));
  // The layers come from this folder's scene.json, where Plane is second and so 1, not from the
  // fixture's list, where it is 8.
  EXPECT_EQ(s->node->layer(), 1);
  EXPECT_EQ(s->prefab.name(), "Grass");

  // An included file adds roots to the same scene; paths reach across the files.
  std::filesystem::create_directories(dir.path() / "scene");
  std::ofstream(dir / "scene.json") << R"({"settings": {"layers": ["Default"]},
    "include": ["scene/more.json"],
    "objects": [{"name": "Manager", "components": [{"type": "Sample", "node": "Screens/Menu"}]}]})";
  std::ofstream(dir.path() / "scene" / "more.json")
      << R"({"objects": [{"name": "Screens", "children": [{"name": "Menu"}]}]})";
  TemplateLibrary withInclude;
  err = withInclude.LoadDirectory(dir.path());
  ASSERT_FALSE(err) << err->ToString();
  Scene other;
  other.Load(*withInclude.scene());
  EXPECT_EQ(other.Find("Manager")->GetComponent<Sample>()->node.Get(), other.Find("Screens/Menu"));
  std::ofstream(dir.path() / "scene" / "more.json")
      << R"({"objects": [{"name": "Screens", "components": [{"type": "Sample", "speed": "x"}],
                          "children": [{"name": "Menu"}]}]})";
  TemplateLibrary badInclude;
  err = badInclude.LoadDirectory(dir.path());
  ASSERT_TRUE(err);
  EXPECT_NE(err->file.find("more.json"), std::string::npos) << err->ToString();
  // The index counts within more.json itself, even though scene.json puts an object of its own
  // into the same scene.
  EXPECT_EQ(err->where, "/objects/0/components/0/speed");
  // Makes the included file valid again, so that the next failure can only come from Bad.json.
  std::ofstream(dir.path() / "scene" / "more.json")
      << R"({"objects": [{"name": "Screens", "children": [{"name": "Menu"}]}]})";

  std::ofstream(dir.path() / "templates" / "Bad.json")
      << R"({"components": [{"type": "Sample", "speed": true}]})";
  TemplateLibrary l2;
  err = l2.LoadDirectory(dir.path());
  ASSERT_TRUE(err);
  EXPECT_NE(err->ToString().find("Bad.json: at /components/0/speed: expected a number"),
            std::string::npos)
      << err->ToString();
}

// A folder is read (on another thread here, as the live reload does) into
// parsed files; making the library of it later needs the disk no more, takes
// several steps, and ends as loading the folder would, bad files included.
TEST_F(TemplateTest, AFolderReadBeforeIsMadeWithoutTheDiskAPieceAtATime) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "templates");
  std::filesystem::create_directories(dir.path() / "scene");
  const std::filesystem::path more = dir.path() / "scene" / "more.json";
  const std::filesystem::path grass = dir.path() / "templates" / "Grass.json";
  // Writes the whole folder, with the two varying files given as text. The scene refers to Rice
  // and Rice is a copy of Grass, so a fault in Grass matters to the scene as well.
  auto write = [&](const std::string& sceneMore, const std::string& grassText) {
    std::ofstream(dir / "scene.json") << R"({"settings": {"layers": ["Default"]},
      "include": ["scene/more.json"],
      "objects": [{"name": "Manager", "components": [{"type": "Sample", "prefab": "Rice"}]}]})";
    std::ofstream(more) << sceneMore;
    std::ofstream(grass) << grassText;
    std::ofstream(dir.path() / "templates" / "Rice.json")
        << R"({"copyOf": "Grass", "replace": {"grass": "rice"}})";
  };
  const std::string goodMore = R"({"objects": [{"name": "Screens"}]})";
  const std::string goodGrass = R"({"components": [{"type": "Sample", "text": "grass"}]})";
  auto readOnAThread = [&] {
    DataFolder folder;
    // Joined at once, so the result is complete before it is returned and the two threads never
    // touch it at the same time.
    std::thread([&] { folder = DataFolder::Read(dir.path()); }).join();
    return folder;
  };

  write(goodMore, goodGrass);
  DataFolder folder = readOnAThread();
  // What is on the disk now is no longer what is made.
  write("{", R"({"components": [{"type": "Sample", "text": 5}]})");
  std::filesystem::remove(more);
  TemplateLibrary l;
  FolderLoad load(l, std::move(folder));
  // Starts at 1 because the call to Step() that finishes returns true and so does not reach the
  // increment.
  int steps = 1;
  while (!load.Step()) ++steps;
  ASSERT_FALSE(load.error()) << load.error()->ToString();
  EXPECT_GE(steps, 5) << "the scene, two files, a copy and the checks";
  ASSERT_TRUE(l.Find("Rice"));
  EXPECT_EQ(l.Find("Rice")->RootPrototype<Sample>()->text, "rice");
  Scene made;
  made.Load(*l.scene());
  EXPECT_NE(made.Find("Screens"), nullptr) << "the included file as it was read";
  // The reference must lead to the very definition held by this library, not to an equal one.
  EXPECT_EQ(made.Find("Manager")->GetComponent<Sample>()->prefab.def(), l.Find("Rice"));

  // Files that were bad when read give the errors a load from the disk gives.
  struct Case {
    const char* what;
    std::string more, grass;
    bool removeMore;
    std::string error;
  };
  const Case cases[] = {
      {"an included file missing", goodMore, goodGrass, true, "cannot read the included file"},
      {"an included file not JSON", "{", goodGrass, false, "more.json: not valid JSON"},
      {"a template of a wrong value", goodMore,
       R"({"components": [{"type": "Sample", "text": 5}]})", false,
       "Grass.json: at /components/0/text: expected a text"},
      {"a template not JSON", goodMore, "[", false, "Grass.json: not valid JSON"},
  };
  // The same bad folder is loaded straight from the disk and through a DataFolder. Their whole
  // error texts are compared, so the user sees the same report either way.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.more, c.grass);
    // Has to follow write(), which creates the file anew in each case.
    if (c.removeMore) std::filesystem::remove(more);
    TemplateLibrary fromDisk, fromRead;
    const std::optional<LoadError> direct = fromDisk.LoadDirectory(dir.path());
    ASSERT_TRUE(direct);
    EXPECT_NE(direct->ToString().find(c.error), std::string::npos) << direct->ToString();
    // Reading reports nothing by itself. What was wrong is carried in the folder and comes out
    // when a library is made from it.
    DataFolder bad = readOnAThread();
    write(goodMore, goodGrass);  // mended after the reading: too late for it
    const std::optional<LoadError> later = fromRead.LoadFolder(std::move(bad));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->ToString(), direct->ToString());
  }
}

// A tree built ahead from a template is outside the scene and asleep until
// it is put in place; then it wakes as a fresh Instantiate would, at its pose,
// with its own references resolved.
TEST_F(TemplateTest, APreparedTreeSleepsOutsideTheSceneUntilItIsPlaced) {
  ASSERT_FALSE(lib.AddTemplateText("Thing", R"({"components": [{"type": "Sample", "node": "Body"}],
    "children": [{"name": "Body", "components": [{"type": "Recorder", "label": "body"}]}]})",
                                   "thing.json"));
  ASSERT_FALSE(lib.Link());
  const TemplateDef* def = lib.Find("Thing");
  test::Journal().clear();
  const size_t before = scene.ObjectCount();
  Ref<GameObject> prepared = scene.Prepare(*def);
  ASSERT_TRUE(prepared);
  EXPECT_TRUE(test::Journal().empty()) << "no hook runs while it waits";
  EXPECT_EQ(scene.ObjectCount(), before);
  EXPECT_EQ(scene.Find("Body"), nullptr);
  EXPECT_TRUE(scene.Roots().empty());

  GameObject* parent = scene.CreateObject("parent");
  // The parent is moved so that world and local positions differ: a child at (1, 2, 3) in the
  // world has the local position (1, -8, 3).
  parent->transform().SetPosition({0, 10, 0});
  GameObject* placed = scene.InstantiatePrepared(prepared, Vec3(1, 2, 3), Quat(1, 0, 0, 0), parent);
  ASSERT_EQ(placed, prepared.Get());
  EXPECT_EQ(placed->parent(), parent);
  EXPECT_EQ(placed->transform().position(), Vec3(1, 2, 3));
  // The parent, Thing's root and Body. The waiting tree was not counted until now.
  EXPECT_EQ(scene.ObjectCount(), before + 3);
  EXPECT_EQ(test::Journal(), (std::vector<std::string>{"body.Awake", "body.OnEnable"}));
  EXPECT_EQ(placed->GetComponent<Sample>()->node.Get(), placed->FindChild("Body"));
  // The reference still points to the live object, so it is the scene that has to know this tree
  // is no longer waiting.
  EXPECT_EQ(scene.InstantiatePrepared(prepared, Vec3(0), Quat(1, 0, 0, 0)), nullptr)
      << "a tree is placed once";

  // Thrown away unused: gone, never woken.
  Ref<GameObject> spare = scene.Prepare(*def);
  test::Journal().clear();
  scene.DiscardPrepared(spare);
  EXPECT_FALSE(spare);
  EXPECT_TRUE(test::Journal().empty());
  EXPECT_EQ(scene.ObjectCount(), before + 3);
  // One left waiting when the scene ends goes with it.
  Ref<GameObject> left = scene.Prepare(*def);
  EXPECT_TRUE(left);
}

TEST(LayerRulesTest, ARuleNamingNoLayerIsALoadError) {
  TemplateLibrary lib;
  auto err = lib.SetSceneText(R"({"settings": {"layers": ["Default", "Limb"],
      "ignoreLayerCollisions": [{"layer": "Limb", "ignores": ["Default", "Cars"]}]},
      "objects": []})",
                              "scene.json");
  // The layers and the rule are in the same text, so the error comes at once, without Link().
  // "Default" exists and "Cars" does not, hence the index 1.
  ASSERT_TRUE(err);
  EXPECT_NE(err->ToString().find("ignoreLayerCollisions/0/ignores/1"), std::string::npos)
      << err->ToString();
  EXPECT_NE(err->ToString().find("Cars"), std::string::npos) << err->ToString();
}

// Built a slice at a time, a tree comes out as the whole build makes it: the
// same objects in the same order, nested copies whole, references resolved
// once the last slice is in, and no hook or count on the way.
TEST_F(TemplateTest, ATreePreparedInSlicesIsTheTreeABuildMakes) {
  ASSERT_FALSE(lib.AddTemplateText("Crop", R"({"components": [{"type": "Recorder", "label": "c"}],
      "children": [{"name": "Blade"}]})",
                                   "crop.json"));
  ASSERT_FALSE(lib.AddTemplateText("Field",
                                   R"({"components": [{"type": "Sample", "node": "Row/Last"}],
      "children": [{"name": "Row", "children": [
        {"template": "Crop", "position": [0, 0, 1]}, {"template": "Crop", "position": [0, 0, 2]},
        {"template": "Crop", "position": [0, 0, 3]}, {"name": "Last"}]}]})",
                                   "field.json"));
  ASSERT_FALSE(lib.Link());
  const TemplateDef* def = lib.Find("Field");
  // Lists a tree parents first, as name and local z. The z tells the three crops apart, so a wrong
  // order shows up as well as a missing object.
  auto shape = [](GameObject* g) {
    std::vector<std::string> out;
    std::vector<GameObject*> stack{g};
    while (!stack.empty()) {
      GameObject* o = stack.back();
      stack.pop_back();
      out.push_back(o->name() + "@" + std::to_string(o->transform().localPosition().z));
      // Pushed last to first, so that the first child is on top of the stack and is visited next.
      for (size_t i = o->childCount(); i-- > 0;) stack.push_back(o->child(i));
    }
    return out;
  };
  // Built in one go as the model to compare with. It stays waiting throughout, so it never adds to
  // the object count.
  Ref<GameObject> whole = scene.Prepare(*def);
  test::Journal().clear();
  const size_t before = scene.ObjectCount();

  // The tree has nine objects: Field, Row, three crops with a blade each, and Last. The first
  // three sizes need several calls, and 1000 takes it in one.
  for (size_t slice : {size_t{1}, size_t{2}, size_t{5}, size_t{1000}}) {
    SCOPED_TRACE(slice);
    Scene::PrepareJob job{def};
    int calls = 0;
    // Returns true once the tree is finished. The body therefore runs only while the tree is
    // partly built, and the limit of 100 calls stops a job that never ends.
    while (!scene.PrepareSome(job, slice)) {
      ASSERT_LT(++calls, 100);
      ASSERT_TRUE(job.tree);
      // The path leads to Row/Last, the last object to be built, so it cannot be resolved any
      // earlier.
      EXPECT_EQ(job.tree->GetComponent<Sample>()->node.Get(), nullptr) << "resolved at the end";
    }
    EXPECT_EQ(calls > 0, slice < 10) << "a crop copy counts as its two objects";
    EXPECT_TRUE(scene.PrepareSome(job, slice)) << "a finished job stays finished";
    EXPECT_EQ(shape(job.tree.Get()), shape(whole.Get()));
    EXPECT_TRUE(test::Journal().empty());
    EXPECT_EQ(scene.ObjectCount(), before);
    GameObject* placed =
        scene.InstantiatePrepared(job.tree, Vec3(0, 0, 10), Quat(1, 0, 0, 0), nullptr);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(scene.ObjectCount(), before + 9) << "every slice's objects counted once placed";
    EXPECT_EQ(placed->GetComponent<Sample>()->node.Get(), placed->FindChild("Row/Last"));
    // Three recorders with two hooks each; Start would need a frame.
    EXPECT_EQ(test::Journal().size(), 6u) << "three crops awake and enabled";
    // Takes the nine objects out at once, so that the next slice size starts from the same count,
    // and the journal is then emptied for it too.
    scene.DestroyImmediate(placed);
    test::Journal().clear();
  }

  // Thrown away half built, the job starts a fresh tree.
  Scene::PrepareJob job{def};
  EXPECT_FALSE(scene.PrepareSome(job, 3));
  // Discarding empties the job's reference, and the job must notice that rather than carry on from
  // its old place in a tree that is gone.
  scene.DiscardPrepared(job.tree);
  EXPECT_FALSE(job.tree);
  while (!scene.PrepareSome(job, 3)) {
  }
  EXPECT_EQ(shape(job.tree.Get()), shape(whole.Get()));
  EXPECT_EQ(scene.ObjectCount(), before);
}

}  // namespace
}  // namespace swathe
