// Scene files: the input is a launch scene's JSON, read as the game's own
// assets/scene.json (so it may include the game's screens) into the game's
// library. It either links or is refused with a message naming a file; what
// links is loaded and runs the first frames of a launch, then is torn down.
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace swathe;
  TemplateLibrary& lib = fuzz::GameLibrary();
  const std::string file = (fuzz::AssetsDir() / "scene.json").string();
  std::optional<LoadError> err = lib.SetSceneText(fuzz::Text(data, size), file);
  std::optional<LoadError> linked = lib.Link();
  if (!err) err = linked;
  if (err) {
    if (err->file.empty()) {
      std::fprintf(stderr, "a refused scene's message names no file: %s\n",
                   err->ToString().c_str());
      std::abort();
    }
    return 0;
  }
  std::unique_ptr<Scene> scene = fuzz::MakeScene(lib);
  scene->Load(*lib.scene());
  for (int i = 0; i < 4; ++i) scene->Frame(1.0 / 60);
  scene.reset();
  return 0;
}
