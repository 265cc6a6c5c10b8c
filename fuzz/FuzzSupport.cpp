/*
 * Shared groundwork for the fuzz targets: it splits input text, loads the game's data and
 * templates, makes scenes and manages a scratch directory. The costly loading happens once per
 * process on first use and is reused by later inputs, while a scene is made anew for each call.
 * Data that fails to load aborts, because no input could be judged without it.
 */
#include "FuzzSupport.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/Components.hpp"
#include "art/GameArt.hpp"
#include "platform/audio/AudioClip.hpp"
#include "platform/base/Log.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"

namespace swathe::fuzz {

// Returns one piece more than there are separators, keeping empty ones: "a\n" split at a newline
// gives "a" and "", and empty text gives one empty string.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

std::filesystem::path AssetsDir() { return SWATHE_FUZZ_ASSETS; }

void InitGame() {
  static bool done = false;
  if (done) return;
  // Set before the work begins; a failed load aborts, so there is no retry to allow for.
  done = true;
  Log::SetStdout(false);
  RegisterAllComponents();
  RegisterGameArt();  // the meshes and sprites the templates name
  if (auto err = LoadAssetData(AssetsDir())) {
    std::fprintf(stderr, "fuzz: the game's data does not load: %s\n", err->c_str());
    std::abort();
  }
}

TemplateLibrary& GameLibrary() {
  static TemplateLibrary* lib = [] {
    InitGame();
    // Kept for the life of the process and not deleted, so references to it stay valid during
    // exit.
    auto* l = new TemplateLibrary();
    if (auto err = l->LoadDirectory(AssetsDir())) {
      std::fprintf(stderr, "fuzz: the game's templates do not load: %s\n", err->ToString().c_str());
      std::abort();
    }
    return l;
  }();
  return *lib;
}

std::unique_ptr<Scene> MakeScene(const TemplateLibrary& settingsFrom) {
  auto scene = std::make_unique<Scene>();
  // The settings are in place before the engine systems are added to the scene.
  scene->ApplySettings(settingsFrom.sceneSettings());
  AddEngineSystems(*scene);
  return scene;
}

namespace {

std::filesystem::path& Scratch() {
  static std::filesystem::path dir;
  return dir;
}

void RemoveScratch() {
  std::error_code ec;
  if (!Scratch().empty()) std::filesystem::remove_all(Scratch(), ec);
}

}  // namespace

const std::filesystem::path& ScratchDir() {
  std::filesystem::path& dir = Scratch();
  if (dir.empty()) {
    // A RAM disk keeps the store's syncs cheap.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    // The process id keeps fuzzers running in parallel out of each other's files.
    dir = base / ("swathe-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir, ec);
    // Registered after the static path was constructed, so the handler runs before that path is
    // destroyed.
    std::atexit(RemoveScratch);
  }
  return dir;
}

// Empties the directory but keeps it, creating it first if needed. If it can't be listed, the loop
// has nothing to visit.
void ClearScratchDir() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(ScratchDir(), ec))
    std::filesystem::remove_all(e.path(), ec);
}

}  // namespace swathe::fuzz
