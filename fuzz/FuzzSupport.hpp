// Shared pieces of the fuzz targets: the game's data loaded once per process,
// quiet logging, and a scratch directory on a RAM disk when there is one.
//
// Every target is a libFuzzer entry point built with AddressSanitizer and
// UndefinedBehaviorSanitizer (see fuzz/CMakeLists.txt and scripts/fuzz): a
// crash, a sanitizer report, a leak, a hang past the time limit or memory past
// the RSS limit is a finding. Anything else a parser does with bad input,
// including refusing it with a message, is fine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace swathe {
class Scene;
class TemplateLibrary;
}  // namespace swathe

namespace swathe::fuzz {

// The input as text (libFuzzer's bytes, not NUL-terminated).
inline std::string_view Text(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The input cut at `separator` into pieces.
std::vector<std::string> Split(std::string_view text, char separator);

// Registers every component type and the game art, loads the game's sound recipes and turns
// the log's stdout off. Safe to call more than once.
void InitGame();

// The game's whole template library and launch scene, loaded once from the
// built-in assets (the process aborts when they do not load).
TemplateLibrary& GameLibrary();
std::filesystem::path AssetsDir();

// A scene with the game's settings and engine systems (input, UI, physics),
// ready to instantiate into or load a scene definition.
std::unique_ptr<Scene> MakeScene(const TemplateLibrary& settingsFrom);

// A fresh, empty directory for this process; removed at exit.
const std::filesystem::path& ScratchDir();
void ClearScratchDir();

}  // namespace swathe::fuzz
