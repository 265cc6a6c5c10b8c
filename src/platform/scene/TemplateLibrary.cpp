// The library of templates: many files by name, copies of templates, the
// checks that span files (Link) and loading a whole data folder. Reading one
// file is TemplateReader's.
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "platform/scene/Template.hpp"
#include "platform/scene/TemplateReader.hpp"

namespace swathe {

using json = nlohmann::json;

// Gives "a.json: at /children/2: message", or "a.json: message" when the error concerns the whole
// file and `where` is empty.
std::string LoadError::ToString() const {
  std::string out = file;
  if (!where.empty()) out += ": at " + where;
  return out + ": " + message;
}

// When the root stands for another template, the children are those of that template's root, so
// this follows `nested` to a root of its own. Call it after a successful Link(), which sets those
// pointers and refuses circles that would keep the loop going forever.
size_t TemplateDef::RootChildCount() const {
  const TemplateDef* d = this;
  while (d->objects.at(0).nested) d = d->objects[0].nested;
  return d->objects[0].childCount;
}

// A "copyOf" entry waiting for its base's JSON text to be known; `replace` maps each old text to
// its new one.
struct TemplateLibrary::PendingCopy {
  std::string name;
  std::string file;
  std::string base;
  std::map<std::string, std::string> replace;
};

namespace {

// The object whose prototypes decide what a reference to object `index` can see.
const ObjectDef& EffectiveObject(const TemplateDef& def, size_t index) {
  // Follows `nested` pointers, so it gives the right object only once Link() has set them.
  const ObjectDef* o = &def.objects[index];
  int guard = 0;
  while (o->nested && guard++ < 64) o = &o->nested->objects[0];
  return *o;
}

bool HasTarget(const ObjectDef& o, const RefType& type) {
  for (const auto& p : o.prototypes)
    if (type.isTarget(*p)) return true;
  return false;
}

}  // namespace

// Defined here and not in the header because destroying copies_ needs the complete PendingCopy.
TemplateLibrary::TemplateLibrary() = default;
TemplateLibrary::~TemplateLibrary() = default;

// The pending checks go first, as they hold pointers into the scene and the templates freed after
// them. The layer names go too, so SetLayers() has to be called again before the next load.
void TemplateLibrary::Clear() {
  pending_.clear();
  copies_.clear();
  sources_.clear();
  scene_.reset();
  templates_.clear();
  retired_.clear();
  layers_.clear();
  settings_ = SceneSettings();
  settingsSeen_ = false;
}

TemplateLibrary& TemplateLibrary::Main() {
  // Made at the first call and kept until the program ends.
  static TemplateLibrary lib;
  return lib;
}

std::optional<LoadError> TemplateLibrary::AddTemplateText(std::string name, std::string_view text,
                                                          std::string file) {
  LoadError err;
  std::optional<json> parsed = ParseJson(text, file, err);
  if (!parsed) return err;
  return AddTemplateJson(std::move(name), text, Json{*parsed}, std::move(file));
}

// Files one parsed template under its name. A plain one is read at once; a "copyOf" one is only
// checked for shape and queued, since its base may come later. Either way its references to other
// templates stay open until Link().
std::optional<LoadError> TemplateLibrary::AddTemplateJson(std::string name, std::string_view text,
                                                          const Json& parsed, std::string file) {
  const json* j = &parsed.value;
  if (templates_.count(name)) {
    return LoadError{
        file, "",
        "a template named \"" + name + "\" already exists (" + templates_[name]->file + ")"};
  }
  // Queued copies are not in templates_ yet, so their names are checked apart.
  for (const auto& c : copies_) {
    if (c->name == name)
      return LoadError{file, "",
                       "a template named \"" + name + "\" already exists (" + c->file + ")"};
  }
  if (j->is_object() && j->contains("copyOf")) {
    auto copy = std::make_unique<PendingCopy>();
    copy->name = name;
    copy->file = file;
    for (auto it = j->begin(); it != j->end(); ++it) {
      if (it.key() != "copyOf" && it.key() != "replace")
        return LoadError{file, "/" + it.key(),
                         "a copy holds just \"copyOf\" and \"replace\", not \"" + it.key() + "\""};
    }
    const json& of = j->at("copyOf");
    if (!of.is_string() || of.get<std::string>().empty())
      return LoadError{file, "/copyOf", "expected the name of the template to copy"};
    copy->base = of.get<std::string>();
    if (j->contains("replace")) {
      const json& r = j->at("replace");
      if (!r.is_object()) return LoadError{file, "/replace", "expected an object of texts"};
      for (auto it = r.begin(); it != r.end(); ++it) {
        if (!it.value().is_string())
          return LoadError{file, "/replace/" + it.key(), "expected the text to put in its place"};
        copy->replace[it.key()] = it.value().get<std::string>();
      }
    }
    copies_.push_back(std::move(copy));
    return std::nullopt;
  }
  // The text is kept because a copy needs a JSON tree of its own to swap values in, not the
  // finished TemplateDef.
  sources_[name] = std::string(text);
  return ParseTemplate(name, parsed, file);
}
std::optional<LoadError> TemplateLibrary::ParseTemplate(const std::string& name, const Json& source,
                                                        const std::string& file) {
  auto def = std::make_unique<TemplateDef>();
  def->name = name;
  def->file = file;
  // The checks a failed read left behind point into the template it drops.
  const size_t pendingBefore = pending_.size();
  if (auto err = ReadTemplate(*this, pending_, source.value, *def)) {
    pending_.resize(pendingBefore);
    return err;
  }
  // Moving the unique_ptr leaves the TemplateDef at its address, so the pointers that pending
  // checks hold to it stay valid.
  templates_[name] = std::move(def);
  return std::nullopt;
}

namespace {

// Swaps every text value found in `replace`, each looked up once, and counts
// how often each key was used.
void ReplaceTexts(json& node, const std::map<std::string, std::string>& replace,
                  std::map<std::string, int>& used) {
  // Only a whole text matches: a key "#a" leaves "#ab" alone. With "#a" to "#b" and "#b" to "#a",
  // a text "#a" becomes "#b" and is not looked up again, so the two trade places.
  if (node.is_string()) {
    auto it = replace.find(node.get<std::string>());
    if (it != replace.end()) {
      ++used[it->first];
      node = it->second;
    }
  } else if (node.is_array() || node.is_object()) {
    // Iterating a JSON object gives its values, so field names are never replaced.
    for (json& child : node) ReplaceTexts(child, replace, used);
  }
}

}  // namespace

std::optional<LoadError> TemplateLibrary::MakeCopies() {
  CopyWalk walk;
  bool more = true;
  while (more)
    if (auto err = CopyStep(walk, more)) return err;
  return std::nullopt;
}

// Makes at most one copy per call, with `walk` carrying the place in the list from call to call.
// Take a queue of B (a copy of A2) and A2 (a copy of A), with A loaded: the first call passes over
// B and makes A2, the second starts a new pass and makes B, the third finds the queue empty and
// clears `more`.
std::optional<LoadError> TemplateLibrary::CopyStep(CopyWalk& walk, bool& more) {
  // A copy can copy a copy: passes over the list make the ones whose template
  // is there, until none is left or a pass makes none.
  more = true;
  for (;;) {
    if (copies_.empty()) {
      more = false;
      return std::nullopt;
    }
    if (walk.at >= copies_.size()) {
      if (!walk.progress) break;
      walk = CopyWalk{};  // another pass
    }
    const PendingCopy& c = *copies_[walk.at];
    auto src = sources_.find(c.base);
    // The base is either unknown or a copy still waiting itself, so this one is left for a later
    // pass.
    if (src == sources_.end()) {
      ++walk.at;
      continue;
    }
    json j = json::parse(src->second);
    std::map<std::string, int> used;
    ReplaceTexts(j, c.replace, used);
    // A key that matched nothing is an error, so a replacement cannot silently stop working when
    // the base's values change.
    for (const auto& [from, to] : c.replace) {
      if (!used.count(from))
        return LoadError{c.file, "/replace/" + from,
                         "the template \"" + c.base + "\" holds no value \"" + from + "\""};
    }
    const std::string text = j.dump();
    if (auto err = ParseTemplate(c.name, Json{j}, c.file + " (a copy of " + c.base + ")"))
      return err;
    // Storing the text is what lets other copies name this one as their base. It has to happen
    // before the erase, which frees the entry `c` refers to.
    sources_[c.name] = text;
    // The next entry slides into this index, so walk.at is not advanced.
    copies_.erase(copies_.begin() + static_cast<long>(walk.at));
    walk.progress = true;
    return std::nullopt;  // one made
  }
  // A whole pass made nothing and the queue is not empty, so front() below is valid; the error is
  // about the first copy in the queue.
  more = false;
  const PendingCopy& c = *copies_.front();
  for (const auto& other : copies_) {
    if (other->name == c.base)
      return LoadError{
          c.file, "/copyOf",
          "\"" + c.name + "\" and \"" + c.base + "\" are copies of each other, in a circle"};
  }
  return LoadError{c.file, "/copyOf", "no template named \"" + c.base + "\" to copy"};
}

// The template is named by the file's stem, so two files called Menu.json in different folders
// clash.
std::optional<LoadError> TemplateLibrary::AddTemplateFile(const std::filesystem::path& path) {
  std::optional<std::string> text = ReadFile(path);
  if (!text) return LoadError{path.string(), "", "cannot read the file"};
  return AddTemplateText(path.stem().string(), *text, path.string());
}
std::optional<LoadError> TemplateLibrary::SetSceneText(std::string_view text, std::string file) {
  LoadError err;
  std::optional<json> j = ParseJson(text, file, err);
  if (!j) return err;
  return SetSceneJson(Json{*j}, std::move(file), nullptr);
}

// Reads into a new definition and swaps it in only on success, so a failed read leaves the scene
// held before in place.
std::optional<LoadError> TemplateLibrary::SetSceneJson(const Json& parsed, std::string file,
                                                       const DataFolder::Files* preread) {
  const json* j = &parsed.value;
  auto def = std::make_unique<TemplateDef>();
  def->name = "scene";
  def->file = file;
  const size_t pendingBefore = pending_.size();
  if (auto readErr = ReadScene(*this, pending_, *j, *def, settings_, preread)) {
    pending_.resize(pendingBefore);  // they point into the scene it drops
    return readErr;
  }
  // A scene read again replaces the old one: checks left for that one go with it.
  if (scene_) {
    const TemplateDef* old = scene_.get();
    std::erase_if(pending_, [old](const std::unique_ptr<Pending>& p) { return p->owner == old; });
  }
  // This frees the old scene, so its checks had to be removed first.
  scene_ = std::move(def);
  settingsSeen_ = true;
  return std::nullopt;
}

// Works in a fixed order: copies are made, nested entries get their pointers, circles and sizes
// are checked, and only then are the other references resolved, since those follow the nested
// pointers. The pending list is emptied only when everything passed.
std::optional<LoadError> TemplateLibrary::Link() {
  if (auto err = MakeCopies()) return err;
  for (const auto& p : pending_) {
    if (p->kind == Pending::kNested) {
      const TemplateDef* t = Find(p->name);
      if (!t) return LoadError{p->file, p->where, "no template named \"" + p->name + "\""};
      p->def->objects[p->objectIndex].nested = t;
    }
  }
  // A template that contains itself would never finish instantiating, and one
  // that holds too much (counting the templates it holds) would take all memory.
  // Each template is walked once, so templates shared by many stay cheap.
  struct Built {
    // `onPath` marks a template whose walk has not finished; meeting it again means it holds
    // itself. `done` marks totals that can be reused.
    bool onPath = false, done = false;
    size_t objects = 0;  // what one instantiation makes
    int depth = 0;       // of its deepest object below the root
  };
  std::map<const TemplateDef*, Built> built;
  // Returns a template on a circle, or null once the totals for `d` are stored. A nested entry
  // counts as the objects of its template, not as one more. A root with one child that stands for
  // a template of 5 objects and depth 2 gives 1 + 5 = 6 objects and depth 1 + 2 = 3. It is a
  // std::function so that the lambda can call itself.
  std::function<const TemplateDef*(const TemplateDef*)> measure =
      [&](const TemplateDef* d) -> const TemplateDef* {
    Built& b = built[d];
    if (b.done) return nullptr;
    if (b.onPath) return d;
    b.onPath = true;
    size_t objects = 0;
    int depth = 0;
    std::vector<int> depthOf(d->objects.size(), 0);
    for (size_t i = 0; i < d->objects.size(); ++i) {
      const ObjectDef& o = d->objects[i];
      depthOf[i] = o.parent < 0 ? 0 : depthOf[static_cast<size_t>(o.parent)] + 1;
      size_t count = 1;
      int below = 0;
      if (o.nested) {
        if (const TemplateDef* circle = measure(o.nested)) return circle;
        count = built[o.nested].objects;
        below = built[o.nested].depth;
      }
      // Stops at one above the limit, 20001, which is enough to fail the check and keeps the sum
      // from overflowing when templates multiply each other.
      objects = std::min(objects + count, kMaxTemplateObjects + 1);
      depth = std::max(depth, depthOf[i] + below);
    }
    Built& after = built[d];  // the map may have grown
    after.onPath = false;
    after.done = true;
    after.objects = objects;
    after.depth = depth;
    return nullptr;
  };
  auto check = [&](const TemplateDef& def, const std::string& what) -> std::optional<LoadError> {
    if (measure(&def)) return LoadError{def.file, "", what + " contains itself"};
    const Built& b = built[&def];
    if (b.objects > kMaxTemplateObjects)
      return LoadError{def.file, "",
                       fmt::format("{} makes more than {} objects with the templates it holds",
                                   what, kMaxTemplateObjects)};
    if (b.depth > kMaxTemplateDepth)
      return LoadError{def.file, "",
                       fmt::format("{} holds objects nested {} deep with the templates it holds; "
                                   "at most {}",
                                   what, b.depth, kMaxTemplateDepth)};
    return std::nullopt;
  };
  // The map is sorted by name, so with several faulty templates the same one is reported each
  // time.
  for (const auto& [name, def] : templates_)
    if (auto err = check(*def, "the template \"" + name + "\"")) return err;
  if (scene_)
    if (auto err = check(*scene_, "the scene")) return err;
  for (const auto& p : pending_) {
    if (p->kind == Pending::kTemplateName) {
      const TemplateDef* t = Find(p->name);
      if (!t) return LoadError{p->file, p->where, "no template named \"" + p->name + "\""};
      // The root is what matters, because Instantiate() takes the component from the new object's
      // root. A type without an isTarget test accepts any template.
      if (p->type->isTarget && !HasTarget(EffectiveObject(*t, 0), *p->type)) {
        return LoadError{p->file, p->where,
                         "the template \"" + p->name + "\" has no " + TypeNameOf(*p->type->type) +
                             " on its root"};
      }
      // From here on the reference holds the definition itself, so instantiating needs no lookup
      // by name.
      p->ref->Set(t, p->name);
    } else if (p->kind == Pending::kAsset) {
      if (!p->asset->exists(p->name))
        return LoadError{p->file, p->where,
                         std::string("no ") + p->asset->what + " named \"" + p->name + "\""};
    } else if (p->kind == Pending::kRefTarget) {
      // If the object stands for another template, the components of that template's root decide.
      if (!HasTarget(EffectiveObject(*p->def, p->objectIndex), *p->type)) {
        return LoadError{p->file, p->where,
                         "the object at \"" + p->name + "\" has no " + TypeNameOf(*p->type->type)};
      }
    }
  }
  // The checks are used up, so a later Link() handles just what was added since.
  pending_.clear();
  return std::nullopt;
}

// Null for an unknown name. The pointer stays good across Adopt(), which puts new contents at the
// same address, but not across Clear().
const TemplateDef* TemplateLibrary::Find(std::string_view name) const {
  auto it = templates_.find(name);
  return it == templates_.end() ? nullptr : it->second.get();
}

std::vector<std::string> TemplateLibrary::TemplateNames() const {
  std::vector<std::string> out;
  for (const auto& [name, def] : templates_) out.push_back(name);
  return out;
}

// Defined here because destroying or moving `files` needs the complete Files type, which the
// header only declares.
DataFolder::DataFolder() = default;
DataFolder::~DataFolder() = default;
DataFolder::DataFolder(DataFolder&&) noexcept = default;
DataFolder& DataFolder::operator=(DataFolder&&) noexcept = default;

DataFolder DataFolder::Read(const std::filesystem::path& dir) {
  DataFolder folder;
  folder.files = std::make_unique<Files>();
  Files& f = *folder.files;
  f.scene.Read(dir / "scene.json");
  // The scene's includes as the scene's reading will ask for them; a list it
  // turns down is reported there, and anything not read here is read there.
  if (f.scene.json && f.scene.json->is_object() && f.scene.json->contains("include")) {
    const json& inc = f.scene.json->at("include");
    if (inc.is_array())
      for (const json& entry : inc) {
        if (!entry.is_string()) continue;
        const std::optional<std::filesystem::path> p =
            IncludedPath(f.scene.path, entry.get<std::string>());
        // Each included file is read once, even if the list names it twice.
        if (p && !f.included.count(p->string())) f.included[p->string()].Read(*p);
      }
  }
  std::vector<std::filesystem::path> paths;
  for (const char* sub : {"templates", "ui"}) {
    const std::filesystem::path root = dir / sub;
    std::error_code ec;
    // A folder without "templates" or "ui" is accepted and simply adds no files.
    if (!std::filesystem::is_directory(root, ec)) continue;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file() && it->path().extension() == ".json") paths.push_back(it->path());
    }
  }
  // Directory iteration has no set order; sorting makes the load order, and so the first error
  // reported, the same on every run.
  std::sort(paths.begin(), paths.end());
  f.templates.resize(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) f.templates[i].Read(paths[i]);
  return folder;
}

std::optional<LoadError> TemplateLibrary::LoadDirectory(const std::filesystem::path& dir) {
  return LoadFolder(DataFolder::Read(dir));
}

std::optional<LoadError> TemplateLibrary::LoadFolder(DataFolder folder) {
  FolderLoad load(*this, std::move(folder));
  // Step() does the work, so the loop body is empty.
  while (!load.Step()) {
  }
  return load.error();
}

FolderLoad::FolderLoad(TemplateLibrary& lib, DataFolder folder)
    : lib_(lib), folder_(std::move(folder)) {}
FolderLoad::~FolderLoad() = default;

// With 3 files next_ is 4 after the last one, but this turns true only when a further step has
// found no copies left and cleared copying_.
bool FolderLoad::linkingNext() const {
  return !done_ && folder_.files && !copying_ && next_ > folder_.files->templates.size();
}

// Does one piece per call: the scene at next_ 0, then file next_ - 1, then one copy at a time,
// then Link(). Two files and no copies take five calls: scene, file, file, the empty copy step and
// Link(), which returns true. After that, further calls do nothing.
bool FolderLoad::Step() {
  if (done_) return true;
  // Takes the error by value because it may come from the folder that is dropped here. `f` below
  // refers into that folder too, so each call to this must be returned at once.
  auto finish = [this](std::optional<LoadError> err) {
    error_ = std::move(err);
    done_ = true;
    folder_ = DataFolder();  // the parsed files are no longer needed
    return true;
  };
  if (!folder_.files) return finish(LoadError{"", "", "no data folder was read"});
  const DataFolder::Files& f = *folder_.files;
  using Json = TemplateLibrary::Json;
  if (next_ == 0) {
    ++next_;
    const std::string scenePath = f.scene.path.string();
    if (!f.scene.text) return finish(LoadError{scenePath, "", "cannot read the launch scene"});
    if (!f.scene.json) return finish(f.scene.error);
    // Passing the folder lets the scene take its included files from it.
    if (auto err = lib_.SetSceneJson(Json{*f.scene.json}, scenePath, &f)) return finish(err);
    return false;
  }
  if (next_ <= f.templates.size()) {
    const ReadFileResult& t = f.templates[next_ - 1];
    ++next_;
    if (!t.text) return finish(LoadError{t.path.string(), "", "cannot read the file"});
    if (!t.json) return finish(t.error);
    if (auto err =
            lib_.AddTemplateJson(t.path.stem().string(), *t.text, Json{*t.json}, t.path.string()))
      return finish(err);
    return false;
  }
  if (copying_) {
    // copying_ serves as `more`, so it turns false once the queue is empty.
    if (auto err = lib_.CopyStep(walk_, copying_)) return finish(err);
    return false;
  }
  return finish(lib_.Link());
}

// Swaps contents rather than pointers. If A lives at address 1 here and at address 2 in `fresh`,
// address 1 ends up with the new contents and address 2, now holding the old ones, goes to
// retired_. `home` records that 2 became 1, and the new contents are then corrected by it. `fresh`
// must be linked, as only pointers already set can be moved over.
const TemplateDef* TemplateLibrary::Adopt(TemplateLibrary&& fresh) {
  // Where each of fresh's templates lives once adopted.
  std::map<const TemplateDef*, const TemplateDef*> home;
  for (auto& [name, def] : fresh.templates_) {
    auto it = templates_.find(name);
    if (it == templates_.end()) {
      // The key is read before the move, which leaves `def` empty.
      home[def.get()] = def.get();
      templates_[name] = std::move(def);
      continue;
    }
    TemplateDef* kept = it->second.get();
    std::swap(*kept, *def);  // the old address holds the new contents
    home[def.get()] = kept;
    retired_.push_back(std::move(def));
  }
  fresh.templates_.clear();
  // The new contents still point at fresh's addresses: nested entries and
  // template references in prototypes move to where their templates live now.
  auto moved = [&home](const TemplateDef* d) {
    // A pointer that did not come from `fresh` is already right and passes unchanged, as in
    // templates that `fresh` lacks.
    auto m = home.find(d);
    return m == home.end() ? d : m->second;
  };
  struct Retarget : FieldWalker {
    std::function<const TemplateDef*(const TemplateDef*)> moved;
    void TemplateField(const char*, TemplateRefBase& ref, const RefType&) override {
      if (ref.def()) ref.Set(moved(ref.def()), ref.name());
    }
  } retarget;
  retarget.moved = moved;
  auto fix = [&](TemplateDef& def) {
    for (ObjectDef& o : def.objects) {
      o.nested = o.nested ? moved(o.nested) : nullptr;
      for (auto& p : o.prototypes) p->Fields(retarget);
    }
  };
  for (auto& [name, def] : templates_) fix(*def);
  const TemplateDef* oldScene = nullptr;
  // Without a scene in `fresh`, the present scene and settings stay and null is returned.
  if (fresh.scene_) {
    oldScene = scene_.get();
    fix(*fresh.scene_);
    // Keeps the returned definition alive until Clear(), so the caller can compare it with the new
    // one.
    if (scene_) retired_.push_back(std::move(scene_));
    scene_ = std::move(fresh.scene_);
    settings_ = fresh.settings_;
  }
  // Copies made later then start from the new text.
  for (auto& [name, text] : fresh.sources_) sources_[name] = std::move(text);
  fresh.Clear();
  return oldScene;
}

}  // namespace swathe
