// Reading one template or scene file (see TemplateReader.hpp).
#include "platform/scene/TemplateReader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/scene/Registry.hpp"

namespace swathe {

using json = nlohmann::json;

namespace {

// Carries one load error from the depth of the parse up to ReadTemplate or ReadScene, which catch
// it and hand the error back as a return value. Since the first throw ends the parse, a file
// reports one error at a time.
struct Fail {
  LoadError error;
};

// Finds references that still name an object of the template by its index.
class LocalRefFinder final : public FieldWalker {
 public:
  // Keeps a hit from an earlier field, so one finder run over a whole component answers for all
  // the references visited. It relies on RefField of the reader having marked the reference with
  // SetUnresolved.
  void RefField(const char*, RefBase& ref, const RefType&) override {
    found = found || ref.IsUnresolved();
  }
  // Skips lists whose elements cannot hold references, so a long list of plain numbers is not
  // walked element by element.
  void ListField(const char* name, const ListAccess& list) override {
    if (list.mayHoldRefs) FieldWalker::ListField(name, list);
  }
  bool found = false;
};

// Marked noreturn because callers rely on it as a guard: the code after a failed check goes on to
// use the value as if the check had passed.
[[noreturn]] void Throw(const std::string& file, const std::string& where, const std::string& msg) {
  throw Fail{LoadError{file, where, msg}};
}

// The phrases carry their article because they are placed straight after "found " in messages, as
// in "expected a list, found an integer".
std::string Describe(const json& j) {
  switch (j.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::string:
      return "a text";
    case json::value_t::array:
      return "a list";
    case json::value_t::object:
      return "an object";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "an integer";
    case json::value_t::number_float:
      return "a number";
    default:
      return "a value";
  }
}

// The pose of an object entry. Positions also bound where repeats put copies.
constexpr FieldRange kPositionRange = kDefaultRange;
constexpr FieldRange kRotationRange{-3600, 3600};  // ten turns of Euler degrees
constexpr FieldRange kScaleRange{-1000, 1000};

// Both ends are included. A NaN fails both comparisons and so counts as out of range.
bool InRange(double d, const FieldRange& r) { return d >= r.min && d <= r.max; }

// Prints the value with dump(), so the message shows it as JSON rather than as the narrowed float
// or int.
std::string RangeMessage(const json& j, const FieldRange& r) {
  return fmt::format("{} is out of range ({} to {})", j.dump(), r.min, r.max);
}

// Finds an object of a parsed tree by path. Templates: "." is the root and
// "A/B" goes down from it. Scenes: the first step names a root object.
int FindPath(const TemplateDef& def, const std::string& path, bool isScene) {
  // Works on the order in which Parser lays objects out: a parent, then its first child with
  // everything below it, then the next child. A parent's index plus one is therefore its first
  // child, and adding a child's subtreeSize gives the next sibling. It needs subtreeSize and
  // childCount to be final, so it may run only after the whole tree is parsed. Returns -1 when
  // nothing matches.
  if (def.objects.empty()) return -1;
  if (!isScene && (path == "." || path.empty())) return 0;
  std::vector<std::string> parts;
  std::stringstream ss(path);
  for (std::string part; std::getline(ss, part, '/');) {
    // Empty steps and "." are dropped, so "A//B" and "./A/B" mean the same as "A/B".
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  // A path of nothing but dots and slashes is the root of a template. A scene has no single root,
  // so there it names nothing.
  if (parts.empty()) return isScene ? -1 : 0;
  int cur = -1;
  size_t k = 0;
  if (isScene) {
    // Hops from root to root by whole subtrees. With roots of subtree sizes 3 and 2, it looks at
    // indices 0 and 3 and ends at 5. When two roots share a name the first one wins.
    for (size_t i = 0; i < def.objects.size(); i += def.objects[i].subtreeSize) {
      if (def.objects[i].name == parts[0]) {
        cur = static_cast<int>(i);
        break;
      }
    }
    if (cur < 0) return -1;
    k = 1;
  } else {
    cur = 0;
  }
  for (; k < parts.size(); ++k) {
    const ObjectDef& o = def.objects[static_cast<size_t>(cur)];
    int found = -1;
    size_t child = static_cast<size_t>(cur) + 1;
    // Counts children rather than testing an end index. For a parent at 4 whose first child has
    // subtreeSize 3, the children sit at 5 and 8. As with roots, the first child of that name is
    // taken.
    for (uint32_t c = 0; c < o.childCount; ++c) {
      if (def.objects[child].name == parts[k]) {
        found = static_cast<int>(child);
        break;
      }
      child += def.objects[child].subtreeSize;
    }
    if (found < 0) return -1;
    cur = found;
  }
  return cur;
}

// Accepts "#rrggbb" and "#rrggbbaa", with digits in either case. The result is built in a local
// colour and copied out at the end, so c is untouched when the text is refused.
bool ParseHexColor(const std::string& s, Color& c) {
  if (s.size() != 7 && s.size() != 9) return false;
  if (s[0] != '#') return false;
  // Reads two digits starting at position i as one byte and scales it to 0..1: "88" is 8 * 16 + 8
  // = 136, which gives about 0.533. The size check above guarantees that both digits exist.
  auto hex = [&](size_t i, float& out) {
    unsigned v = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char ch = s[k];
      v <<= 4;
      if (ch >= '0' && ch <= '9')
        v |= static_cast<unsigned>(ch - '0');
      else if (ch >= 'a' && ch <= 'f')
        v |= static_cast<unsigned>(ch - 'a' + 10);
      else if (ch >= 'A' && ch <= 'F')
        v |= static_cast<unsigned>(ch - 'A' + 10);
      else
        return false;
    }
    out = static_cast<float>(v) / 255.0f;
    return true;
  };
  Color out;
  if (!hex(1, out.r) || !hex(3, out.g) || !hex(5, out.b)) return false;
  // With only six digits the alpha is not written and stays what a default Color holds.
  if (s.size() == 9 && !hex(7, out.a)) return false;
  c = out;
  return true;
}

class Parser;

// Reads declared fields from one JSON object (or, in element mode, from one
// JSON value standing for an unnamed field) and remembers which keys it used.
class JsonFieldReader final : public FieldVisitor {
 public:
  // Keeps a reference to the JSON value, not a copy, so the value must outlive the reader.
  JsonFieldReader(Parser& parser, const json& value, std::string where, bool elementMode)
      : parser_(parser), value_(value), where_(std::move(where)), elementMode_(elementMode) {}

  // As in the other overloads, an absent key leaves v alone, so the value the object was built
  // with acts as the default. A key that is present with null is not absent: it fails the type
  // check.
  void Field(const char* name, bool& v) override {
    if (const json* j = Lookup(name)) {
      if (!j->is_boolean()) Mismatch(name, *j, "true or false");
      v = j->get<bool>();
    }
  }
  void Field(const char* name, int& v) override {
    if (const json* j = Lookup(name)) {
      if (!j->is_number_integer()) Mismatch(name, *j, "an integer");
      // Within int range first, then within the field's own.
      const FieldRange r{std::max(range_.min, double{INT32_MIN}),
                         std::min(range_.max, double{INT32_MAX})};
      if (j->is_number_unsigned() ? j->get<uint64_t>() > static_cast<uint64_t>(r.max)
                                  : !InRange(static_cast<double>(j->get<int64_t>()), r))
        OutOfRange(name, *j, r);
      v = static_cast<int>(j->get<int64_t>());
    }
  }
  // The range is checked on the double in Number, before the value is narrowed to float.
  void Field(const char* name, float& v) override {
    if (const json* j = Lookup(name)) v = static_cast<float>(Number(name, *j));
  }
  void Field(const char* name, double& v) override {
    if (const json* j = Lookup(name)) v = Number(name, *j);
  }
  void Field(const char* name, std::string& v) override {
    if (const json* j = Lookup(name)) {
      if (!j->is_string()) Mismatch(name, *j, "a text");
      v = j->get<std::string>();
    }
  }
  void Field(const char* name, Vec2& v) override {
    if (const json* j = Lookup(name)) {
      float a[2];
      Numbers(name, *j, a, 2, 2);
      v = Vec2(a[0], a[1]);
    }
  }
  void Field(const char* name, Vec3& v) override {
    if (const json* j = Lookup(name)) {
      float a[3];
      Numbers(name, *j, a, 3, 3);
      v = Vec3(a[0], a[1], a[2]);
    }
  }
  void Field(const char* name, Vec4& v) override {
    if (const json* j = Lookup(name)) {
      float a[4];
      Numbers(name, *j, a, 4, 4);
      v = Vec4(a[0], a[1], a[2], a[3]);
    }
  }
  // A rotation is written as three Euler angles in degrees, not as the four parts of a quaternion.
  // The limits are those of the field's own range_, not kRotationRange.
  void Field(const char* name, Quat& v) override {
    if (const json* j = Lookup(name)) {
      float a[3];
      Numbers(name, *j, a, 3, 3);
      v = EulerDegrees(a[0], a[1], a[2]);
    }
  }
  // Takes either a hex text or a list of 3 or 4 numbers. The list form is checked against range_,
  // and a list of 3 gets an alpha of 1.
  void Field(const char* name, Color& v) override {
    if (const json* j = Lookup(name)) {
      if (j->is_string()) {
        if (!ParseHexColor(j->get<std::string>(), v))
          Fail(name, "expected a colour like \"#ff8800\"");
        return;
      }
      float a[4] = {1, 1, 1, 1};
      const size_t n = Numbers(name, *j, a, 3, 4);
      v = Color{a[0], a[1], a[2], n == 4 ? a[3] : 1.0f};
    }
  }
  void Field(const char* name, LayerMask& v) override;
  // The position of a name in names is the stored value, so names must be in the order of the
  // enum's values, starting at 0 with no gaps. The bare number is accepted too, within 0 to
  // names.size() - 1.
  void EnumField(const char* name, int& v, std::span<const char* const> names) override {
    if (const json* j = Lookup(name)) {
      if (j->is_string()) {
        const std::string s = j->get<std::string>();
        for (size_t i = 0; i < names.size(); ++i) {
          if (s == names[i]) {
            v = static_cast<int>(i);
            return;
          }
        }
        std::string all;
        for (const char* n : names) all += std::string(all.empty() ? "" : ", ") + n;
        Fail(name, "unknown value \"" + s + "\" (expected one of " + all + ")");
      }
      if (!j->is_number_integer()) Mismatch(name, *j, "a value name");
      const auto x = j->get<int64_t>();
      // An unsigned number too large for int64_t comes out negative from the read above, so the x
      // < 0 test refuses it as well.
      if (x < 0 || x >= static_cast<int64_t>(names.size())) Fail(name, "value out of range");
      v = static_cast<int>(x);
    }
  }
  void AssetField(const char* name, std::string& value, const AssetKind& kind) override;
  void RefField(const char* name, RefBase& ref, const RefType& type) override;
  void TemplateField(const char* name, TemplateRefBase& ref, const RefType& type) override;
  void RecordField(const char* name, const RecordAccess& rec) override {
    if (const json* j = Lookup(name)) {
      if (!j->is_object()) Mismatch(name, *j, "an object");
      // A record gets a reader of its own that looks up keys, even when this reader is in element
      // mode. That is what lets a list hold records: the element reader returns its whole value,
      // and the record's fields are then found in it by name.
      JsonFieldReader sub(parser_, *j, Where(name), false);
      rec.visit(sub);
      // Each nested record checks its own keys, because used_ belongs to one reader and the outer
      // one sees only the record's name.
      sub.CheckUnused({});
    }
  }
  void ListField(const char* name, const ListAccess& list) override {
    if (const json* j = Lookup(name)) {
      if (!j->is_array()) Mismatch(name, *j, "a list");
      // Sized before any element is read, because TemplateField keeps the address of the reference
      // it fills. Growing the list between elements could move those already read.
      list.resize(j->size());
      for (size_t i = 0; i < j->size(); ++i) {
        // The index goes into the path here, so an error in the third entry of "points" is
        // reported at ".../points/2". Elements may be lists themselves, since ListField works in
        // element mode too.
        JsonFieldReader elem(parser_, (*j)[i], Where(name) + "/" + std::to_string(i), true);
        elem.range_ = range_;  // a list of numbers: each within the field's range
        list.visitElement(elem, i);
      }
    }
  }

  // Every key of the object must have been a declared field.
  void CheckUnused(const std::set<std::string>& allowed) const {
    if (elementMode_ || !value_.is_object()) return;
    for (auto it = value_.begin(); it != value_.end(); ++it) {
      if (allowed.count(it.key()) || used_.count(it.key())) continue;
      Throw(File(), where_ + "/" + it.key(), "unknown field \"" + it.key() + "\"");
    }
  }

 private:
  // Returns null for an absent key, which callers take as "keep the current value". In element
  // mode the name is ignored and the whole value is returned.
  const json* Lookup(const char* name) {
    if (elementMode_) return &value_;
    auto it = value_.find(name);
    if (it == value_.end()) return nullptr;
    // Recorded on lookup, before the type is checked, because CheckUnused asks only whether a
    // field of that name was declared.
    used_.insert(name);
    return &*it;
  }
  // In element mode where_ already ends with the element's index, and the field has no name to
  // add.
  std::string Where(const char* name) const { return elementMode_ ? where_ : where_ + "/" + name; }
  // Defined after Parser, which is only declared at this point.
  const std::string& File() const;
  // Within this class the name hides the struct Fail, so errors go through the free function
  // Throw, which builds the struct.
  [[noreturn]] void Fail(const char* name, const std::string& msg) const {
    Throw(File(), Where(name), msg);
  }
  [[noreturn]] void Mismatch(const char* name, const json& j, const char* expected) const {
    Fail(name, std::string("expected ") + expected + ", found " + Describe(j));
  }
  double Number(const char* name, const json& j) const {
    if (!j.is_number()) Mismatch(name, j, "a number");
    const double d = j.get<double>();
    if (!InRange(d, range_)) OutOfRange(name, j, range_);
    return d;
  }
  [[noreturn]] void OutOfRange(const char* name, const json& j, const FieldRange& r) const {
    Fail(name, RangeMessage(j, r));
  }
  // Fills out[0] up to the returned count and leaves the rest as it was, so out must have room for
  // maxN floats. Callers that pass different limits need the returned size to tell the forms
  // apart.
  size_t Numbers(const char* name, const json& j, float* out, size_t minN, size_t maxN) const {
    if (!j.is_array() || j.size() < minN || j.size() > maxN) {
      Fail(name, "expected a list of " + std::to_string(minN) +
                     (minN == maxN ? "" : " to " + std::to_string(maxN)) + " numbers, found " +
                     Describe(j));
    }
    for (size_t i = 0; i < j.size(); ++i) {
      if (!j[i].is_number()) Fail(name, "expected numbers in the list, found " + Describe(j[i]));
      // Checked as the text's double: converting first is undefined beyond float range.
      const double d = j[i].get<double>();
      if (!InRange(d, range_)) OutOfRange(name, j[i], range_);
      out[i] = static_cast<float>(d);
    }
    return j.size();
  }

  Parser& parser_;
  const json& value_;
  std::string where_;
  bool elementMode_;
  // Keys found so far, read by CheckUnused.
  std::set<std::string> used_;
};

// Parses one file's object tree into a TemplateDef.
class Parser {
 public:
  // Holds references to all that it is given, so def, pending and the JSON must outlive it. The
  // definition must come in with no objects: the vectors below are filled from empty and share
  // their indices with def.objects.
  Parser(TemplateLibrary& lib, std::vector<std::unique_ptr<TemplateLibrary::Pending>>& pending,
         TemplateDef& def, bool isScene)
      : lib_(lib), pending_(pending), def_(def), isScene_(isScene) {}

  // The file being read: the scene's own, or one it includes.
  const std::string& file() const { return currentFile_.empty() ? def_.file : currentFile_; }
  void SetCurrentFile(std::string f) { currentFile_ = std::move(f); }
  TemplateDef& def() { return def_; }
  bool isScene() const { return isScene_; }
  TemplateLibrary& lib() { return lib_; }
  // Sets the owner for every kind of entry, so callers fill in def only for those kinds that also
  // name an object by index.
  void AddPending(std::unique_ptr<TemplateLibrary::Pending> p) {
    p->owner = &def_;
    pending_.push_back(std::move(p));
  }

  // Returns the layer's index, or -1 if there is none of that name. It stops at 32 because the
  // index is used as a bit position in a 32-bit mask. The names come from the library, so
  // ReadScene must set the scene's layers before any object is parsed.
  int LayerByName(const std::string& name) const {
    const auto& layers = lib_.layers();
    for (size_t i = 0; i < layers.size() && i < 32; ++i)
      if (layers[i] == name) return static_cast<int>(i);
    return -1;
  }

  // Phase 1: the tree of objects (names, poses, nesting), repeat form expanded.
  void ParseObject(const json& j, const std::string& where, int parent, const Vec3& offset,
                   const std::string& defaultName) {
    if (!j.is_object()) Throw(file(), where, "expected an object entry, found " + Describe(j));
    // The root is at depth 0, so an entry exactly kMaxTemplateDepth levels below it is still
    // accepted. The limit also bounds the recursion between this method and ParseChild.
    if (depth_ > kMaxTemplateDepth)
      Throw(file(), where, fmt::format("children nested more than {} deep", kMaxTemplateDepth));
    // Checked for every object, copies and their children included, so def.objects never grows
    // past the limit.
    if (def_.objects.size() >= kMaxTemplateObjects)
      Throw(file(), where,
            fmt::format("more than {} objects in one file (repeats counted)", kMaxTemplateObjects));
    static const std::set<std::string> keys = {"name",     "tag",      "layer", "active",
                                               "position", "rotation", "scale", "components",
                                               "children", "template", "repeat"};
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (!keys.count(it.key()))
        Throw(file(), where + "/" + it.key(), "unknown key \"" + it.key() + "\"");
    }
    const size_t index = def_.objects.size();
    def_.objects.emplace_back();
    // These three grow in step with def.objects, one entry per object, so that ParseComponents can
    // find the path, file and component list of object i.
    where_.push_back(where);
    fileOf_.push_back(file());
    components_.push_back(nullptr);
    // Valid only until the next object is appended, which may move the whole vector. Code that
    // runs after the children are parsed must go through def_.objects[index], as the last line of
    // this method does.
    ObjectDef& o = def_.objects.back();
    o.parent = parent;
    o.name = defaultName;

    auto str = [&](const char* key) -> std::string {
      const json& v = j.at(key);
      if (!v.is_string()) Throw(file(), where + "/" + key, "expected a text, found " + Describe(v));
      return v.get<std::string>();
    };
    // Reads a list of exactly three numbers and checks each against the range as a double, before
    // it is narrowed to float.
    auto vec3 = [&](const char* key, const FieldRange& range) -> Vec3 {
      const json& v = j.at(key);
      if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() ||
          !v[2].is_number())
        Throw(file(), where + "/" + key, "expected a list of 3 numbers, found " + Describe(v));
      for (size_t i = 0; i < 3; ++i)
        if (!InRange(v[i].get<double>(), range))
          Throw(file(), where + "/" + key, RangeMessage(v[i], range));
      return Vec3(static_cast<float>(v[0].get<double>()), static_cast<float>(v[1].get<double>()),
                  static_cast<float>(v[2].get<double>()));
    };

    // The entry stands in for another template, which need not be loaded yet. Only its name is
    // stored, and a pending entry is queued for linking. Until then the object is a leaf, so a
    // reference path cannot lead to anything inside it.
    if (j.contains("template")) {
      if (j.contains("components") || j.contains("children"))
        Throw(file(), where, "an entry that stands for a template has no components or children");
      o.nestedName = str("template");
      // The template's name serves as the object's name unless the entry has a name of its own,
      // which is read further down.
      if (!j.contains("name")) o.name = o.nestedName;
      auto p = std::make_unique<TemplateLibrary::Pending>();
      p->kind = TemplateLibrary::Pending::kNested;
      p->file = file();
      p->where = where + "/template";
      p->name = o.nestedName;
      p->def = &def_;
      // Kept as an index together with def, because a pointer to the object would dangle once the
      // vector grows.
      p->objectIndex = index;
      AddPending(std::move(p));
    }
    if (j.contains("name")) def_.objects[index].name = str("name");
    // Reached when there is neither a name, a template nor a default. Children and scene objects
    // get an empty default, so they need a name or a template, while the root of a template falls
    // back on the definition's name.
    if (def_.objects[index].name.empty()) Throw(file(), where, "the object has no name");
    if (j.contains("tag")) {
      def_.objects[index].tag = str("tag");
      // The flag records that the entry itself wrote a tag, which the value alone cannot show,
      // since it might equal the default. The other override flags below work the same way.
      def_.objects[index].overrideTag = true;
    }
    if (j.contains("layer")) {
      const json& v = j.at("layer");
      int layer = -1;
      if (v.is_string()) {
        layer = LayerByName(v.get<std::string>());
        if (layer < 0)
          Throw(file(), where + "/layer", "no layer named \"" + v.get<std::string>() + "\"");
      } else if (v.is_number_integer() && v.get<int>() >= 0 && v.get<int>() < 32) {
        layer = v.get<int>();
      } else {
        Throw(file(), where + "/layer", "expected a layer name, found " + Describe(v));
      }
      def_.objects[index].layer = layer;
      def_.objects[index].overrideLayer = true;
    }
    if (j.contains("active")) {
      if (!j.at("active").is_boolean())
        Throw(file(), where + "/active",
              "expected true or false, found " + Describe(j.at("active")));
      def_.objects[index].active = j.at("active").get<bool>();
      def_.objects[index].overrideActive = true;
    }
    def_.objects[index].position =
        (j.contains("position") ? vec3("position", kPositionRange) : Vec3(0)) + offset;
    // The position and the step are each in range by now, but their sum may not be: an x of 5 with
    // a step of 10 puts the fourth copy at 5 + 3 * 10 = 35, and enough copies leave any range. The
    // position was checked alone before, so the message points at the step.
    for (int k = 0; k < 3; ++k)
      if (!InRange(def_.objects[index].position[k], kPositionRange))
        Throw(file(), where + "/repeat/step",
              fmt::format("a copy lands out of range ({} to {})", kPositionRange.min,
                          kPositionRange.max));
    if (j.contains("rotation")) {
      const Vec3 e = vec3("rotation", kRotationRange);
      def_.objects[index].rotation = EulerDegrees(e);
      def_.objects[index].overrideRotation = true;
    }
    if (j.contains("scale")) {
      def_.objects[index].scale = vec3("scale", kScaleRange);
      def_.objects[index].overrideScale = true;
    }
    if (j.contains("components")) {
      if (!j.at("components").is_array())
        Throw(file(), where + "/components",
              "expected a list, found " + Describe(j.at("components")));
      // A pointer into the JSON, read in phase 2. The entry must stay at this address until then,
      // which is why repeated entries are kept in repeatCopies_.
      components_[index] = &j.at("components");
    }
    if (j.contains("children")) {
      const json& ch = j.at("children");
      if (!ch.is_array())
        Throw(file(), where + "/children", "expected a list, found " + Describe(ch));
      ++depth_;
      for (size_t i = 0; i < ch.size(); ++i) {
        const std::string cw = where + "/children/" + std::to_string(i);
        ParseChild(ch[i], cw, static_cast<int>(index));
      }
      --depth_;
    }
    // Can be set only now that all descendants have been appended. An object at index 4 with 9
    // objects in total covers 9 - 4 = 5, itself included, and a leaf gets 1.
    def_.objects[index].subtreeSize = static_cast<uint32_t>(def_.objects.size() - index);
  }

  // Adds one child entry, or all copies of a repeated one, and keeps the parent's childCount in
  // step with the objects added directly below it. FindPath depends on that count.
  void ParseChild(const json& j, const std::string& where, int parent) {
    if (j.is_object() && j.contains("repeat")) {
      const json& r = j.at("repeat");
      // Axes left out of the count stay at one copy. A plain number fills only the first, so
      // "count": 5 makes a row of five along x. A count of 0 is accepted and makes no objects.
      int count[3] = {1, 1, 1};
      float step[3] = {0, 0, 0};
      if (!r.is_object())
        Throw(file(), where + "/repeat", "expected an object, found " + Describe(r));
      for (auto it = r.begin(); it != r.end(); ++it) {
        if (it.key() != "count" && it.key() != "step")
          Throw(file(), where + "/repeat/" + it.key(), "unknown key \"" + it.key() + "\"");
      }
      if (!r.contains("count")) Throw(file(), where + "/repeat", "missing \"count\"");
      const json& c = r.at("count");
      // Each count as the text's own integer, so a huge one cannot wrap into range.
      auto readCount = [&](const json& n, int& out) {
        if (!n.is_number_integer())
          Throw(file(), where + "/repeat/count", "expected whole numbers");
        const auto most = static_cast<int64_t>(kMaxTemplateObjects);
        if (n.is_number_unsigned() ? n.get<uint64_t>() > kMaxTemplateObjects
                                   : n.get<int64_t>() < 0 || n.get<int64_t>() > most)
          Throw(file(), where + "/repeat/count",
                RangeMessage(n, FieldRange{0, static_cast<double>(most)}));
        out = static_cast<int>(n.get<int64_t>());
      };
      if (c.is_number_integer()) {
        readCount(c, count[0]);
      } else if (c.is_array() && !c.empty() && c.size() <= 3) {
        for (size_t i = 0; i < c.size(); ++i) readCount(c[i], count[i]);
      } else {
        Throw(file(), where + "/repeat/count", "expected a whole number or a list of up to 3");
      }
      // The step is optional. Without it every copy lands at the entry's own position.
      if (r.contains("step")) {
        const json& s = r.at("step");
        if (!s.is_array() || s.size() != 3)
          Throw(file(), where + "/repeat/step", "expected a list of 3 numbers");
        for (size_t i = 0; i < 3; ++i) {
          if (!s[i].is_number()) Throw(file(), where + "/repeat/step", "expected numbers");
          if (!InRange(s[i].get<double>(), kPositionRange))
            Throw(file(), where + "/repeat/step", RangeMessage(s[i], kPositionRange));
          step[i] = static_cast<float>(s[i].get<double>());
        }
      }
      // Counted before any copy is made: a repeat of 100000 x 100000 is refused, not tried.
      const int64_t copies = int64_t{count[0]} * count[1] * count[2];
      // The subtraction cannot wrap, since ParseObject keeps the object count within the limit.
      // Only the copies themselves are counted here: a copy with three children adds four objects,
      // and the check in ParseObject catches that excess.
      if (copies > static_cast<int64_t>(kMaxTemplateObjects - def_.objects.size()))
        Throw(file(), where + "/repeat/count",
              fmt::format("{} copies; one file holds at most {} objects (repeats counted)", copies,
                          kMaxTemplateObjects));
      json copy = j;
      copy.erase("repeat");
      // Held through a pointer so that the entry keeps its address when a later repeat makes this
      // vector grow. The component lists noted by ParseObject point into it until phase 2.
      repeatCopies_.push_back(std::make_unique<json>(std::move(copy)));
      const json& entry = *repeatCopies_.back();
      // The x axis runs fastest. A count of [3, 2] with a step of [2, 5, 0] gives offsets (0,0),
      // (2,0), (4,0), (0,5), (2,5), (4,5). All copies have the same name and error path, and a
      // reference by that name finds the first, which is unshifted.
      for (int z = 0; z < count[2]; ++z)
        for (int y = 0; y < count[1]; ++y)
          for (int x = 0; x < count[0]; ++x) {
            ParseObject(entry, where, parent, Vec3(x * step[0], y * step[1], z * step[2]), "");
            // Looked up again by index for every copy, since ParseObject may have moved the
            // objects.
            def_.objects[static_cast<size_t>(parent)].childCount++;
          }
      return;
    }
    ParseObject(j, where, parent, Vec3(0), "");
    def_.objects[static_cast<size_t>(parent)].childCount++;
  }

  // Phase 2: components, now that every path can be resolved.
  void ParseComponents() {
    for (size_t i = 0; i < def_.objects.size(); ++i) {
      const json* list = components_[i];
      if (!list) continue;
      // Objects of one scene can come from several files, so the file in effect when the object
      // was parsed is put back for error messages and pending entries.
      SetCurrentFile(fileOf_[i]);
      for (size_t k = 0; k < list->size(); ++k) {
        const json& cj = (*list)[k];
        const std::string where = where_[i] + "/components/" + std::to_string(k);
        if (!cj.is_object())
          Throw(file(), where, "expected a component object, found " + Describe(cj));
        if (!cj.contains("type") || !cj.at("type").is_string())
          Throw(file(), where, "a component needs a \"type\" text");
        const std::string type = cj.at("type").get<std::string>();
        const ComponentRegistry::Entry* entry = ComponentRegistry::Find(type);
        if (!entry) Throw(file(), where + "/type", "unknown component \"" + type + "\"");
        std::unique_ptr<Component> proto = entry->make();
        JsonFieldReader reader(*this, cj, where, false);
        proto->Fields(reader);
        // The "type" key is read here and not through the reader, so it has to be allowed by hand.
        reader.CheckUnused({"type"});
        // Runs on the filled-in component, so it can judge fields against each other. An empty
        // text means that it has no complaint.
        if (std::string bad = proto->CheckData(); !bad.empty()) Throw(file(), where, bad);
        LocalRefFinder finder;
        // A second visit of the same fields, now reading what the first one stored: the result
        // tells whether this component refers to any object of the file by index.
        proto->Fields(finder);
        def_.objects[i].localRefs.push_back(finder.found);
        // Moving the unique_ptr does not move the component, so addresses of its fields held by
        // pending entries stay good. The three vectors share one index per component and must be
        // pushed together.
        def_.objects[i].prototypes.push_back(std::move(proto));
        def_.objects[i].cloners.push_back(entry->clone);
      }
    }
  }

 private:
  TemplateLibrary& lib_;
  std::vector<std::unique_ptr<TemplateLibrary::Pending>>& pending_;
  TemplateDef& def_;
  bool isScene_;
  std::vector<std::string> where_;
  std::vector<std::string> fileOf_;
  std::string currentFile_;
  std::vector<const json*> components_;
  // Entries of repeated children without their "repeat" key, kept alive for as long as components_
  // points into them.
  std::vector<std::unique_ptr<json>> repeatCopies_;
  int depth_ = 0;  // of the entry being read below the root
};

const std::string& JsonFieldReader::File() const { return parser_.file(); }

void JsonFieldReader::Field(const char* name, LayerMask& v) {
  const json* j = Lookup(name);
  if (!j) return;
  if (j->is_number_integer()) {
    v.bits = static_cast<uint32_t>(j->get<int64_t>());
    return;
  }
  if (j->is_string()) {
    const std::string s = j->get<std::string>();
    // These two words are tested before layer names, so a layer with either name cannot be picked
    // by a single text. Inside a list they have no special meaning and are looked up as layers.
    if (s == "Everything") {
      v.bits = 0xFFFFFFFFu;
      return;
    }
    if (s == "Nothing") {
      v.bits = 0;
      return;
    }
    const int layer = parser_.LayerByName(s);
    if (layer < 0) Fail(name, "no layer named \"" + s + "\"");
    v.bits = 1u << layer;
    return;
  }
  if (!j->is_array()) Mismatch(name, *j, "a list of layer names");
  // Each name sets the bit of its layer: layers 0 and 3 give 1 | 8 = 9. An empty list gives 0, the
  // same as "Nothing". The mask is assigned only after every name has been found.
  uint32_t bits = 0;
  for (const json& e : *j) {
    if (!e.is_string()) Mismatch(name, e, "a layer name");
    const int layer = parser_.LayerByName(e.get<std::string>());
    if (layer < 0) Fail(name, "no layer named \"" + e.get<std::string>() + "\"");
    bits |= 1u << layer;
  }
  v.bits = bits;
}

// Stores the index of the object the path leads to, as an unresolved reference. Null clears the
// reference, while an empty path means the root in a template and is an error in a scene.
void JsonFieldReader::RefField(const char* name, RefBase& ref, const RefType& type) {
  const json* j = Lookup(name);
  if (!j) return;
  if (j->is_null()) {
    ref.Reset();
    return;
  }
  if (!j->is_string()) Mismatch(name, *j, "a path to an object");
  const std::string path = j->get<std::string>();
  const int index = FindPath(parser_.def(), path, parser_.isScene());
  if (index < 0) Fail(name, "the path \"" + path + "\" points at nothing");
  ref.SetUnresolved(static_cast<uint32_t>(index));
  // The path is known to lead somewhere, but some types need a further check at link time. The
  // entry carries the type, the object's index and the path as written for the message.
  if (type.isTarget) {
    auto p = std::make_unique<TemplateLibrary::Pending>();
    p->kind = TemplateLibrary::Pending::kRefTarget;
    p->file = File();
    p->where = Where(name);
    p->name = path;
    p->type = &type;
    p->def = &parser_.def();
    p->objectIndex = static_cast<size_t>(index);
    parser_.AddPending(std::move(p));
  }
}

void JsonFieldReader::AssetField(const char* name, std::string& value, const AssetKind& kind) {
  const json* j = Lookup(name);
  if (!j) return;
  if (!j->is_string()) Mismatch(name, *j, "a name");
  value = j->get<std::string>();
  // An empty name means that no asset is chosen and is accepted. Kinds that have no exists check
  // queue nothing either.
  if (value.empty() || !kind.exists) return;
  // Checked at link time, once every kind of asset has been loaded.
  auto p = std::make_unique<TemplateLibrary::Pending>();
  p->kind = TemplateLibrary::Pending::kAsset;
  p->file = File();
  p->where = Where(name);
  p->name = value;
  p->asset = &kind;
  parser_.AddPending(std::move(p));
}

// The named template may not be loaded yet, so the reference gets the name with a null target and
// a pending entry is queued. Null and an empty text both clear the reference and queue nothing.
void JsonFieldReader::TemplateField(const char* name, TemplateRefBase& ref, const RefType& type) {
  const json* j = Lookup(name);
  if (!j) return;
  if (j->is_null() || (j->is_string() && j->get<std::string>().empty())) {
    ref.Set(nullptr, "");
    return;
  }
  if (!j->is_string()) Mismatch(name, *j, "a template name");
  ref.Set(nullptr, j->get<std::string>());
  auto p = std::make_unique<TemplateLibrary::Pending>();
  p->kind = TemplateLibrary::Pending::kTemplateName;
  p->file = File();
  p->where = Where(name);
  // Points straight at the field inside the component, so the component must stay where it is
  // until the pending entry has been dealt with.
  p->ref = &ref;
  p->name = j->get<std::string>();
  p->type = &type;
  parser_.AddPending(std::move(p));
}

}  // namespace

namespace {

// The place of the first array or object nested deeper than kMaxJsonDepth, or
// none. Walked with a stack of its own: everything that reads the tree later
// (copies of templates, their text) recurses, so it must not be deep.
std::optional<std::string> TooDeep(const json& root) {
  struct Step {
    const json* node;
    std::string where;
  };
  std::vector<Step> stack{{&root, ""}};
  // Runs parallel to stack, with one depth per step, so the two must be pushed and popped
  // together. The root counts as depth 1, which puts the inner list of [[1]] at depth 2.
  std::vector<int> depth{1};
  while (!stack.empty()) {
    Step step = std::move(stack.back());
    stack.pop_back();
    const int d = depth.back();
    depth.pop_back();
    // Only the root can be a plain value here, since children are tested before they are pushed.
    if (!step.node->is_structured()) continue;
    // Tested before the children are pushed, so nothing below a node that is too deep is ever
    // visited.
    if (d > kMaxJsonDepth) return step.where;
    if (step.node->is_object()) {
      for (auto it = step.node->begin(); it != step.node->end(); ++it) {
        if (!it->is_structured()) continue;
        stack.push_back({&*it, step.where + "/" + it.key()});
        depth.push_back(d + 1);
      }
    } else {
      for (size_t i = 0; i < step.node->size(); ++i) {
        const json& child = (*step.node)[i];
        if (!child.is_structured()) continue;
        stack.push_back({&child, step.where + "/" + std::to_string(i)});
        depth.push_back(d + 1);
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// Returns the tree, or nothing with err filled in. On success err is not touched.
std::optional<json> ParseJson(std::string_view text, const std::string& file, LoadError& err) {
  json j;
  try {
    j = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    // The library's message names the line and the column.
    std::string msg = e.what();
    // The library puts an identifier in brackets before the readable part. The search text has a
    // space, so it skips "parse_error" within the brackets and cuts at the "parse error at line
    // ..." that follows.
    const size_t colon = msg.find("parse error");
    err = LoadError{file, "",
                    "not valid JSON: " + (colon == std::string::npos ? msg : msg.substr(colon))};
    return std::nullopt;
  } catch (const json::exception& e) {
    // A number beyond what a double holds (1e400) is not a syntax error but is as unusable.
    err = LoadError{file, "", std::string("not valid JSON: ") + e.what()};
    return std::nullopt;
  }
  if (std::optional<std::string> where = TooDeep(j)) {
    err = LoadError{file, *where, fmt::format("nested more than {} deep", kMaxJsonDepth)};
    return std::nullopt;
  }
  return j;
}

// Nothing is returned when the file cannot be opened. An empty file gives an empty text instead,
// which ParseJson then reports as invalid JSON. Binary mode keeps line ends as they are in the
// file.
std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Leaves three outcomes to tell apart: no text means that the file could not be read, text without
// json means that it did not parse and error says why, and both mean success. Test text first,
// because error is not set for an unreadable file.
void ReadFileResult::Read(const std::filesystem::path& p) {
  path = p;
  text = ReadFile(p);
  if (text) json = ParseJson(*text, p.string(), error);
}

// Joins the name to the scene's folder: "parts/b.json" in "levels/a.json" gives
// "levels/parts/b.json". Any ".." in the name is refused, even within a file name such as
// "a..b.json". Whether the file exists is not looked at.
std::optional<std::filesystem::path> IncludedPath(const std::filesystem::path& sceneFile,
                                                  const std::string& rel) {
  if (rel.empty() || std::filesystem::path(rel).is_absolute() ||
      rel.find("..") != std::string::npos)
    return std::nullopt;
  return sceneFile.parent_path() / rel;
}

// Fills def from one template, whose root object takes def.name if the JSON gives no name. On an
// error, def and pending keep whatever was added before it.
std::optional<LoadError> ReadTemplate(
    TemplateLibrary& lib, std::vector<std::unique_ptr<TemplateLibrary::Pending>>& pending,
    const json& j, TemplateDef& def) {
  try {
    Parser parser(lib, pending, def, false);
    parser.ParseObject(j, "", -1, Vec3(0), def.name);
    parser.ParseComponents();
  } catch (const Fail& f) {
    return f.error;
  }
  return std::nullopt;
}

// Works in a fixed order: included files are read, then settings, which give the library its layer
// names, then all objects, then components. Objects look up layers by name and components look up
// objects by path, so neither step can move forward.
std::optional<LoadError> ReadScene(TemplateLibrary& lib,
                                   std::vector<std::unique_ptr<TemplateLibrary::Pending>>& pending,
                                   const json& j, TemplateDef& def, SceneSettings& settingsOut,
                                   const DataFolder::Files* preread) {
  const std::string& file = def.file;
  try {
    if (!j.is_object()) Throw(file, "", "expected an object with \"settings\" and \"objects\"");
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() != "settings" && it.key() != "objects" && it.key() != "include")
        Throw(file, "/" + it.key(), "unknown key \"" + it.key() + "\"");
    }
    Parser parser(lib, pending, def, true);
    // Included files add root objects to the scene; their JSON must outlive the parse.
    std::vector<std::pair<std::string, const json*>> included;
    std::vector<std::unique_ptr<ReadFileResult>> readHere;  // those not read before
    if (j.contains("include")) {
      const json& inc = j.at("include");
      if (!inc.is_array()) Throw(file, "/include", "expected a list of file names");
      for (size_t i = 0; i < inc.size(); ++i) {
        const std::string where = "/include/" + std::to_string(i);
        if (!inc[i].is_string()) Throw(file, where, "expected a file name");
        const std::string rel = inc[i].get<std::string>();
        const std::optional<std::filesystem::path> path = IncludedPath(file, rel);
        if (!path)
          Throw(file, where, "an included file is named relative to the scene, inside its folder");
        const std::filesystem::path& p = *path;
        const ReadFileResult* read = nullptr;
        if (preread) {
          // The key is the path text exactly as IncludedPath builds it, so whoever fills preread
          // has to use the same form.
          auto it = preread->included.find(p.string());
          if (it != preread->included.end()) read = &it->second;
        }
        if (!read) {
          // Each result is allocated on its own, because included keeps pointers to the JSON
          // inside it and this vector may grow with the next file.
          readHere.push_back(std::make_unique<ReadFileResult>());
          readHere.back()->Read(p);
          read = readHere.back().get();
        }
        if (!read->text) Throw(file, where, "cannot read the included file " + p.string());
        // Passes on the error of the included file as it stands, so the message names that file
        // and not the scene.
        if (!read->json) throw Fail{read->error};
        const json* parsed = &*read->json;
        // Exactly one key is allowed, so an included file can bring neither settings nor further
        // includes.
        if (!parsed->is_object() || parsed->size() != 1 || !parsed->contains("objects") ||
            !parsed->at("objects").is_array())
          Throw(p.string(), "", "an included scene file holds just {\"objects\": [...]}");
        included.emplace_back(p.string(), parsed);
      }
    }
    if (j.contains("settings")) {
      const json& s = j.at("settings");
      if (!s.is_object()) Throw(file, "/settings", "expected an object, found " + Describe(s));
      SceneSettings settings;
      JsonFieldReader reader(parser, s, "/settings", false);
      settings.Fields(reader);
      reader.CheckUnused({});
      // A layer's index is used as a bit of a 32-bit mask, so there can be no more than 32.
      if (settings.layers.size() > 32) Throw(file, "/settings/layers", "at most 32 layers");
      if (settings.physicsStep <= 0 || settings.physicsStep > 0.5f)
        Throw(file, "/settings/physicsStep", "the physics step must be between 0 and 0.5 seconds");
      for (size_t r = 0; r < settings.ignoreLayerCollisions.size(); ++r) {
        const LayerCollisionRule& rule = settings.ignoreLayerCollisions[r];
        const std::string where = "/settings/ignoreLayerCollisions/" + std::to_string(r);
        // Looks the names up in the settings just read, not in the library, which receives these
        // layers only after every check has passed.
        if (rule.layer.empty() || settings.LayerIndex(rule.layer) < 0)
          Throw(file, where + "/layer", "no layer named \"" + rule.layer + "\"");
        for (size_t k = 0; k < rule.ignores.size(); ++k)
          if (rule.ignores[k].empty() || settings.LayerIndex(rule.ignores[k]) < 0)
            Throw(file, where + "/ignores/" + std::to_string(k),
                  "no layer named \"" + rule.ignores[k] + "\"");
      }
      // Handed out only once everything has been checked, so bad settings change neither
      // settingsOut nor the library. A scene without "settings" leaves both as they were.
      settingsOut = settings;
      lib.SetLayers(settings.layers);
    }
    if (j.contains("objects")) {
      const json& objs = j.at("objects");
      if (!objs.is_array()) Throw(file, "/objects", "expected a list, found " + Describe(objs));
      for (size_t i = 0; i < objs.size(); ++i)
        parser.ParseObject(objs[i], "/objects/" + std::to_string(i), -1, Vec3(0), "");
    }
    // Included roots follow the scene's own, in the order of the include list. FindPath takes the
    // first root of a given name, so the scene's own object wins over an included one.
    for (const auto& [incFile, incJson] : included) {
      // Set before the objects are parsed, because ParseObject notes the current file for each of
      // them and their error paths start from the root of that file.
      parser.SetCurrentFile(incFile);
      const json& objs = incJson->at("objects");
      for (size_t i = 0; i < objs.size(); ++i)
        parser.ParseObject(objs[i], "/objects/" + std::to_string(i), -1, Vec3(0), "");
    }
    // An empty name makes file() fall back on the scene's own file.
    parser.SetCurrentFile("");
    parser.ParseComponents();
  } catch (const Fail& f) {
    return f.error;
  }
  return std::nullopt;
}

}  // namespace swathe
