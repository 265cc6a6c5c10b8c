// Template files: the input is one template's JSON, added to a library beside
// a small template it may nest. It either loads and links, or is refused with
// a message naming the file; what loads is instantiated and runs a few frames
// (its components' hooks, physics), then is destroyed.
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"

namespace {

// A template the input may nest ("template": "Leaf") or name in fields.
constexpr const char* kLeaf = R"({
  "name": "Leaf", "layer": "Plane", "scale": [0.5, 0.5, 0.5],
  "components": [{"type": "BoxCollider", "size": [1, 1, 1], "isTrigger": true}]
})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace swathe;
  fuzz::InitGame();
  const TemplateLibrary& game = fuzz::GameLibrary();
  TemplateLibrary lib;
  lib.SetLayers(game.layers());
  if (auto err = lib.AddTemplateText("Leaf", kLeaf, "Leaf.json")) {
    std::fprintf(stderr, "fuzz: the leaf template does not load: %s\n", err->ToString().c_str());
    std::abort();
  }
  // Errors come back from Link() too: a caller may add many and check once.
  std::optional<LoadError> err = lib.AddTemplateText("Fuzz", fuzz::Text(data, size), "Fuzz.json");
  std::optional<LoadError> linked = lib.Link();
  if (!err) err = linked;
  if (err) {
    if (err->file.rfind("Fuzz.json", 0) != 0 && err->file != "Leaf.json") {
      std::fprintf(stderr, "a refused template's message names no file: %s\n",
                   err->ToString().c_str());
      std::abort();
    }
    return 0;
  }
  const TemplateDef* def = lib.Find("Fuzz");
  if (!def) return 0;
  std::unique_ptr<Scene> scene = fuzz::MakeScene(game);
  GameObject* a = scene->Instantiate(*def);
  scene->Instantiate(*def, Vec3(0, 0, 5), Quat(1, 0, 0, 0));
  for (int i = 0; i < 3; ++i) scene->Frame(1.0 / 60);
  if (a) scene->Destroy(a);
  scene->Frame(1.0 / 60);
  scene.reset();
  return 0;
}
