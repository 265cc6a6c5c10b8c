// Templates: JSON trees of objects, parsed and validated once at start, then
// instantiated any number of times without touching the files again.
//
// Object entry:
//   { "name": "Tree", "tag": "Untagged", "layer": "Default", "active": true,
//     "position": [0,0,0], "rotation": [0,0,0] (Euler degrees), "scale": [1,1,1],
//     "components": [ { "type": "Sway", "<field>": <value>, ... } ],
//     "children": [ <object entry>, ... ] }
// Instead of its own components and children, an entry may stand for another
// template: { "template": "TreeA", "position": [...] } (name, tag, layer,
// active and the pose given in the entry override the template's root).
// Repeat form: "repeat": { "count": [nx, ny, nz], "step": [dx, dy, dz] } on a
// child entry makes nx*ny*nz copies, the copy (i, j, k) moved by
// (i*dx, j*dy, k*dz) from the entry's position. "count": n is the same as [n, 1, 1].
//
// Field values: numbers, booleans, texts; vectors as arrays; rotations as Euler
// degrees; colours as [r, g, b(, a)] or "#rrggbb(aa)"; layer masks as a list of
// layer names; enums by value name; object and component references as a path
// from the template root ("." is the root, "Body/Gears" a descendant); template
// references by template name. In the scene file paths start at a root object.
//
// A file that names an unknown component or field, holds a wrong type, a
// number out of its field's range, a path that points at nothing or a
// template that does not exist fails the load with one message naming the
// file and the place inside it. So does one too big to build: JSON nested
// deeper than kMaxJsonDepth, children nested deeper than kMaxTemplateDepth,
// or more than kMaxTemplateObjects objects (repeats and nested templates
// counted).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/Fields.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"

namespace swathe {

// Limits on what one template (or the scene) may build.
inline constexpr int kMaxJsonDepth = 256;             // arrays and objects inside each other
inline constexpr int kMaxTemplateDepth = 64;          // objects below the root
inline constexpr size_t kMaxTemplateObjects = 20000;  // objects one instantiation makes

struct ObjectDef {
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  Vec3 position{0, 0, 0};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1, 1, 1};
  int parent = -1;           // index in TemplateDef::objects; -1 for a root
  uint32_t childCount = 0;   // direct children
  uint32_t subtreeSize = 1;  // this entry and its descendants, contiguous in pre-order
  // Configured components; their Ref fields hold template-local indices.
  std::vector<std::unique_ptr<Component>> prototypes;
  // How to copy each prototype (found once at load, not at every instantiation).
  std::vector<std::unique_ptr<Component> (*)(const Component&)> cloners;
  // Per prototype: whether it holds references to objects of its template,
  // which every copy must have pointed at its own objects.
  std::vector<bool> localRefs;
  // Set when the entry stands for another template (then it has no prototypes
  // or children of its own). `overrideTag` etc. say which root values it replaces.
  const class TemplateDef* nested = nullptr;
  std::string nestedName;
  bool overrideTag = false, overrideLayer = false, overrideActive = false;
  bool overrideRotation = false, overrideScale = false;
};

class TemplateDef {
 public:
  std::string name;                // template name: the file's stem
  std::string file;                // where it came from, for messages
  std::vector<ObjectDef> objects;  // pre-order; objects[0] is the (first) root

  // Root object name (what the pools use as a key).
  const std::string& rootName() const { return objects.at(0).name; }
  // The root's configured component of type T, or null (nested roots included).
  template <class T>
  const T* RootPrototype() const {
    const TemplateDef* d = this;
    while (d->objects.at(0).nested) d = d->objects[0].nested;
    for (const auto& p : d->objects[0].prototypes)
      if (auto* t = dynamic_cast<const T*>(p.get())) return t;
    return nullptr;
  }
  // Number of direct children of the root.
  size_t RootChildCount() const;
};

struct LoadError {
  std::string file;
  std::string where;  // a JSON pointer into the file, e.g. /children/2/components/0/gears
  std::string message;
  std::string ToString() const;
};

// A data folder's files read from disk and parsed as JSON, with nothing made
// of them yet. Reading one makes no objects or components, so it may happen
// on any thread; TemplateLibrary::LoadFolder makes the templates of it.
class DataFolder {
 public:
  DataFolder();
  ~DataFolder();
  DataFolder(DataFolder&&) noexcept;
  DataFolder& operator=(DataFolder&&) noexcept;

  // Reads <dir>/scene.json, the files it includes and every .json under
  // <dir>/templates and <dir>/ui. A file that cannot be read or is not JSON is
  // kept as such: LoadFolder reports it where LoadDirectory would.
  static DataFolder Read(const std::filesystem::path& dir);

  struct Files;  // defined where it is read
  std::unique_ptr<Files> files;
};

// A set of parsed templates (and optionally a scene) that refer to each other.
class TemplateLibrary {
 public:
  TemplateLibrary();
  ~TemplateLibrary();

  // Layer names used to read "layer" values and layer masks.
  void SetLayers(std::vector<std::string> layers) { layers_ = std::move(layers); }
  const std::vector<std::string>& layers() const { return layers_; }

  // Parses one template from JSON text. Errors come back from Link() too, so a
  // caller can add many and check once.
  // A template may also be another one with some values swapped:
  //   {"copyOf": "RedCar", "replace": {"#ff6a00": "#2fbf4f", "#2f80ff": "#1f6f3a"}}
  // is RedCar with every text value equal to a key of "replace" changed
  // to its value, all at once (so two values can trade places). Copies are
  // made at Link(), so a copy may come before the template it copies.
  std::optional<LoadError> AddTemplateText(std::string name, std::string_view json,
                                           std::string file);
  std::optional<LoadError> AddTemplateFile(const std::filesystem::path& path);
  // Parses a scene: { "settings": {...}, "include": ["scene/screens.json"], "objects": [ ... ] }.
  // Included files (named relative to the scene file) hold {"objects": [...]}:
  // more root objects of the same scene, so paths reach across files.
  std::optional<LoadError> SetSceneText(std::string_view json, std::string file);
  // Resolves template references and checks every path; call after adding all.
  std::optional<LoadError> Link();

  const TemplateDef* Find(std::string_view name) const;
  const TemplateDef* scene() const { return scene_.get(); }
  const SceneSettings& sceneSettings() const { return settings_; }
  std::vector<std::string> TemplateNames() const;

  // Loads <dir>/scene.json and every .json under <dir>/templates and <dir>/ui.
  std::optional<LoadError> LoadDirectory(const std::filesystem::path& dir);
  // The same from a folder read before (perhaps on another thread): makes the
  // templates and the scene, with the same checks and errors in the same order.
  // FolderLoad does it a piece at a time.
  std::optional<LoadError> LoadFolder(DataFolder folder);

  // Forgets every template and the scene. No scene built from them may remain.
  void Clear();

  // Live reload: takes the templates and the scene of `fresh` (loaded and
  // linked with the same layers) in place of this library's. A template of an
  // existing name keeps its address, so every reference to it, in prototypes
  // and in components of a running scene, builds the new contents from now on.
  // Templates `fresh` lacks stay as they were. Replaced contents are kept, not
  // freed: objects made from them may still be about. Returns the scene
  // definition that was replaced (kept alive here), or null when there was none.
  const TemplateDef* Adopt(TemplateLibrary&& fresh);

  // The library the game runs on.
  static TemplateLibrary& Main();

  struct Pending;
  struct PendingCopy;

 private:
  friend class FolderLoad;
  struct Json;  // parsed JSON text, defined where it is read
  // Where a walk over the copies waiting to be made has got to.
  struct CopyWalk {
    size_t at = 0;
    bool progress = false;  // whether this pass over the list made one
  };
  // Makes the next copy that can be made. `more` turns false once none is
  // left, or when a whole pass made none (then the error says why).
  std::optional<LoadError> CopyStep(CopyWalk& walk, bool& more);
  std::optional<LoadError> ParseTemplate(const std::string& name, const Json& source,
                                         const std::string& file);
  std::optional<LoadError> AddTemplateJson(std::string name, std::string_view text,
                                           const Json& parsed, std::string file);
  std::optional<LoadError> SetSceneJson(const Json& parsed, std::string file,
                                        const DataFolder::Files* preread);
  std::optional<LoadError> MakeCopies();

  std::vector<std::string> layers_;
  std::map<std::string, std::unique_ptr<TemplateDef>, std::less<>> templates_;
  std::unique_ptr<TemplateDef> scene_;
  SceneSettings settings_;
  std::vector<std::unique_ptr<Pending>> pending_;
  std::vector<std::unique_ptr<PendingCopy>> copies_;
  // Each template's JSON text, for copies of it.
  std::map<std::string, std::string, std::less<>> sources_;
  // Contents replaced by Adopt, kept for whatever still points into them.
  std::vector<std::unique_ptr<TemplateDef>> retired_;
  bool settingsSeen_ = false;
};

// Makes a library of a folder read before, one piece of work at a time: the
// scene, one file, one copy of a template, the checks that span files. The
// work can so be spread over frames; the library is whole only once Step()
// returned true, and then holds what LoadFolder would have made, with the
// same first error.
class FolderLoad {
 public:
  FolderLoad(TemplateLibrary& lib, DataFolder folder);  // `lib` must outlive this
  ~FolderLoad();
  FolderLoad(const FolderLoad&) = delete;
  FolderLoad& operator=(const FolderLoad&) = delete;
  // Does the next piece; true once all is done or one failed.
  bool Step();
  bool done() const { return done_; }
  // Whether the next piece is the last: the checks across every file, the
  // biggest piece (a caller spreading the work may give it a frame of its own).
  bool linkingNext() const;
  // Why the load failed, once done.
  const std::optional<LoadError>& error() const { return error_; }

 private:
  TemplateLibrary& lib_;
  DataFolder folder_;
  size_t next_ = 0;  // 0: the scene; then the files in order
  bool copying_ = true;
  TemplateLibrary::CopyWalk walk_;
  bool done_ = false;
  std::optional<LoadError> error_;
};

// Instantiates a typed template reference and returns the root's T (the new
// object itself for GameObject). Null when the reference is empty.
template <class T>
T* Instantiate(Scene& scene, const TemplateOf<T>& ref, GameObject* parent = nullptr) {
  if (!ref.def()) return nullptr;
  GameObject* go = scene.Instantiate(*ref.def(), parent);
  if constexpr (std::is_same_v<T, GameObject>) {
    return go;
  } else {
    return go->GetComponent<T>();
  }
}

template <class T>
T* Instantiate(Scene& scene, const TemplateOf<T>& ref, const Vec3& position, const Quat& rotation,
               GameObject* parent = nullptr) {
  if (!ref.def()) return nullptr;
  GameObject* go = scene.Instantiate(*ref.def(), position, rotation, parent);
  if constexpr (std::is_same_v<T, GameObject>) {
    return go;
  } else {
    return go->GetComponent<T>();
  }
}

}  // namespace swathe
