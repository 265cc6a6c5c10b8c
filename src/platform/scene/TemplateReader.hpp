// Reading one template or scene file: JSON text into a TemplateDef, every
// value checked against the fields its components declare. What can only be
// checked once every file is known (template names, reference targets, asset
// names) is left behind as a Pending check for TemplateLibrary::Link().
//
// Used by the template library only; the rest of the game goes through
// Template.hpp.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/Template.hpp"

namespace swathe {

// Checks that can only run once every template is known.
struct TemplateLibrary::Pending {
  enum Kind { kTemplateName, kNested, kRefTarget, kAsset } kind;
  std::string file;
  std::string where;
  // kTemplateName
  TemplateRefBase* ref = nullptr;
  std::string name;
  const RefType* type = nullptr;
  // kNested and kRefTarget
  TemplateDef* def = nullptr;
  size_t objectIndex = 0;
  // kAsset
  const AssetKind* asset = nullptr;
  // The template (or scene) whose reading left the check behind.
  const TemplateDef* owner = nullptr;
};

struct TemplateLibrary::Json {
  const nlohmann::json& value;
};

// The JSON text of a file, or the message saying where it is not JSON.
std::optional<nlohmann::json> ParseJson(std::string_view text, const std::string& file,
                                        LoadError& err);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path);

// One data file read from disk and parsed, before anything is made of it.
struct ReadFileResult {
  std::filesystem::path path;
  std::optional<std::string> text;     // none: the file cannot be read
  std::optional<nlohmann::json> json;  // none (with a text): `error` says why
  LoadError error;
  void Read(const std::filesystem::path& p);
};

struct DataFolder::Files {
  ReadFileResult scene;
  // The scene's included files, by the path the scene names them with.
  std::map<std::string, ReadFileResult, std::less<>> included;
  std::vector<ReadFileResult> templates;  // in the order they are added
};

// The file a scene's "include" entry names, or none when the name is not one
// relative to the scene and inside its folder.
std::optional<std::filesystem::path> IncludedPath(const std::filesystem::path& sceneFile,
                                                  const std::string& rel);

// Reads one template's object tree and components into `def` (its name and
// file already set). Checks that need other templates go to `pending`.
std::optional<LoadError> ReadTemplate(
    TemplateLibrary& lib, std::vector<std::unique_ptr<TemplateLibrary::Pending>>& pending,
    const nlohmann::json& j, TemplateDef& def);

// Reads a scene file (and the files it includes) into `def` (its file already
// set). Its settings go to `settings` and their layers to the library as soon
// as they are read, before the objects that name them. Included files come
// from `preread` when it holds them, else from the disk.
std::optional<LoadError> ReadScene(TemplateLibrary& lib,
                                   std::vector<std::unique_ptr<TemplateLibrary::Pending>>& pending,
                                   const nlohmann::json& j, TemplateDef& def,
                                   SceneSettings& settings,
                                   const DataFolder::Files* preread = nullptr);

}  // namespace swathe
