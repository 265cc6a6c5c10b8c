/*
 * Carries edits of a scene file into a running scene by comparing three things: the old
 * definition, the new one and the live component. ApplySceneChanges pairs objects by path and
 * components by type and ordinal, and Record flattens both prototypes into lists of values. Writer
 * then walks the live component with one cursor in each list and writes where the two differ. This
 * relies on a component visiting its fields in the same order each time, so each visit must
 * consume exactly the values recorded for it.
 */
#include "platform/scene/SceneReload.hpp"

#include <algorithm>
#include <map>
#include <typeinfo>
#include <variant>

#include "platform/scene/Template.hpp"

namespace swathe {
namespace {

struct TemplateValue {
  const TemplateDef* def = nullptr;
  std::string name;
  // Leaves out `def`, since the same template may sit at different addresses in `before` and
  // `after`.
  bool operator==(const TemplateValue& o) const { return name == o.name; }
};
struct Skipped {  // a reference, or a list that may hold references
  bool operator==(const Skipped&) const = default;
};
struct ListStart {
  size_t size = 0;  // elements
  size_t span = 0;  // values recorded for them, after this one
  bool operator==(const ListStart&) const = default;
};

using Value = std::variant<Skipped, ListStart, bool, int, float, double, std::string, Vec2, Vec3,
                           Vec4, Quat, Color, LayerMask, TemplateValue>;

// Every field of a component as a flat list, in the order Fields() visits them.
class Recorder : public FieldVisitor {
 public:
  std::vector<Value> values;
  void Field(const char*, bool& v) override { values.emplace_back(v); }
  void Field(const char*, int& v) override { values.emplace_back(v); }
  void Field(const char*, float& v) override { values.emplace_back(v); }
  void Field(const char*, double& v) override { values.emplace_back(v); }
  void Field(const char*, std::string& v) override { values.emplace_back(v); }
  void Field(const char*, Vec2& v) override { values.emplace_back(v); }
  void Field(const char*, Vec3& v) override { values.emplace_back(v); }
  void Field(const char*, Vec4& v) override { values.emplace_back(v); }
  void Field(const char*, Quat& v) override { values.emplace_back(v); }
  void Field(const char*, Color& v) override { values.emplace_back(v); }
  void Field(const char*, LayerMask& v) override { values.emplace_back(v); }
  void EnumField(const char*, int& v, std::span<const char* const>) override {
    values.emplace_back(v);
  }
  // Placeholders compare equal to each other, so a reference never counts as changed, yet it keeps
  // its place in the list.
  void RefField(const char*, RefBase&, const RefType&) override { values.emplace_back(Skipped{}); }
  void TemplateField(const char*, TemplateRefBase& ref, const RefType&) override {
    values.emplace_back(TemplateValue{ref.def(), ref.name()});
  }
  void RecordField(const char*, const RecordAccess& rec) override { rec.visit(*this); }
  void ListField(const char*, const ListAccess& list) override {
    const size_t n = list.size();
    const size_t at = values.size();
    // The span is known only after the elements are recorded, so it is filled in below. The entry
    // is found again by index because growing `values` can move its storage. A list of two records
    // with three plain fields each gives size 2 and span 6.
    values.emplace_back(ListStart{n, 0});
    for (size_t i = 0; i < n; ++i) list.visitElement(*this, i);
    std::get<ListStart>(values[at]).span = values.size() - at - 1;
  }
  void AssetField(const char*, std::string& v, const AssetKind&) override {
    values.emplace_back(v);
  }
};

// Walks a live component in the same order, writing what changed from
// `before` to `after`. A list whose length changed is taken whole.
class Writer : public FieldVisitor {
 public:
  Writer(const std::vector<Value>& before, const std::vector<Value>& after)
      : before_(before), after_(after) {}
  bool changed = false;

  void Field(const char*, bool& v) override { Leaf(v); }
  void Field(const char*, int& v) override { Leaf(v); }
  void Field(const char*, float& v) override { Leaf(v); }
  void Field(const char*, double& v) override { Leaf(v); }
  void Field(const char*, std::string& v) override { Leaf(v); }
  void Field(const char*, Vec2& v) override { Leaf(v); }
  void Field(const char*, Vec3& v) override { Leaf(v); }
  void Field(const char*, Vec4& v) override { Leaf(v); }
  void Field(const char*, Quat& v) override { Leaf(v); }
  void Field(const char*, Color& v) override { Leaf(v); }
  void Field(const char*, LayerMask& v) override { Leaf(v); }
  void EnumField(const char*, int& v, std::span<const char* const>) override { Leaf(v); }
  void RefField(const char*, RefBase&, const RefType&) override { Next(); }
  void TemplateField(const char*, TemplateRefBase& ref, const RefType&) override {
    const Value *b = nullptr, *a = nullptr;
    if (!Next(&b, &a)) return;
    const auto* nb = std::get_if<TemplateValue>(b);
    const auto* na = std::get_if<TemplateValue>(a);
    if (na && (whole_ || !nb || !(*nb == *na))) {
      // The live reference gets the pointer held by `after`, so that template must stay alive as
      // long as the reference uses it.
      ref.Set(na->def, na->name);
      changed = true;
    }
  }
  void RecordField(const char*, const RecordAccess& rec) override { rec.visit(*this); }
  void ListField(const char*, const ListAccess& list) override {
    const Value *b = nullptr, *a = nullptr;
    if (!Next(&b, &a)) return;
    const auto* la = std::get_if<ListStart>(a);
    const auto* lb = b ? std::get_if<ListStart>(b) : nullptr;
    if (!la) return;
    const size_t afterEnd = a_ + la->span;
    if (!whole_ && lb && lb->span == la->span &&
        std::equal(after_.begin() + a_, after_.begin() + afterEnd, before_.begin() + b_)) {
      // The file left the list as it was: so does the reload.
      a_ = afterEnd;
      b_ += lb->span;
      return;
    }
    // Same length in the file and in the game: elements are compared one by one, which keeps the
    // game's own changes. If the file goes from [1, 2] to [1, 5] while the game holds [9, 2], the
    // result is [9, 5].
    if (!whole_ && lb && lb->size == la->size && list.size() == la->size) {
      for (size_t i = 0; i < la->size; ++i) list.visitElement(*this, i);
      return;
    }
    // Another length: the list as the file has it now, unless its elements
    // hold references, which only a launch resolves.
    const bool refs =
        std::any_of(after_.begin() + a_, after_.begin() + afterEnd,
                    [](const Value& v) { return std::holds_alternative<Skipped>(v); });
    const bool outer = whole_;
    if (!refs) {
      // While whole_ is set, Next gives no old value and leaves b_ still, so every element takes
      // the file's value without a comparison.
      whole_ = true;
      list.resize(la->size);
      for (size_t i = 0; i < la->size; ++i) list.visitElement(*this, i);
      whole_ = outer;
      changed = true;
    }
    // The cursors must pass the list even when it was left alone because of references, or the
    // fields after it would read its elements. Inside an outer list taken whole, b_ stays put: the
    // outer call moves it.
    a_ = afterEnd;
    if (!outer && lb) b_ += lb->span;
  }
  void AssetField(const char*, std::string& v, const AssetKind&) override { Leaf(v); }

 private:
  // Hands out the values at the cursors and steps past them. False means `after` is used up and
  // nothing moved. A null `b` means there is no old value to compare with, which the callers treat
  // as a change.
  bool Next(const Value** b = nullptr, const Value** a = nullptr) {
    if (a_ >= after_.size()) return false;
    if (a) *a = &after_[a_];
    if (b) *b = (!whole_ && b_ < before_.size()) ? &before_[b_] : nullptr;
    ++a_;
    if (!whole_) ++b_;
    return true;
  }
  // Compares the file's old value with its new one, not with the live one: a field edited from 3
  // to 5 becomes 5 even if the game holds 4, while a field left at 3 keeps the 4.
  template <class T>
  void Leaf(T& v) {
    const Value *b = nullptr, *a = nullptr;
    if (!Next(&b, &a)) return;
    const T* na = std::get_if<T>(a);
    if (!na) return;
    const T* nb = b ? std::get_if<T>(b) : nullptr;
    if (whole_ || !nb || !(*nb == *na)) {
      v = *na;
      changed = true;
    }
  }

  // Held by reference, so both lists must outlive the Writer.
  const std::vector<Value>& before_;
  const std::vector<Value>& after_;
  size_t b_ = 0, a_ = 0;
  bool whole_ = false;
};

std::vector<Value> Record(Component& c) {
  Recorder r;
  c.Fields(r);
  return std::move(r.values);
}

// Each object's path of names from its root ("Root/Child/Leaf").
std::vector<std::string> Paths(const TemplateDef& def) {
  std::vector<std::string> out(def.objects.size());
  for (size_t i = 0; i < def.objects.size(); ++i) {
    const ObjectDef& o = def.objects[i];
    // Pre-order puts a parent before its children, so its path is already filled in.
    out[i] = o.parent < 0 ? o.name : out[static_cast<size_t>(o.parent)] + "/" + o.name;
  }
  return out;
}

// Climbs from the entry to its root, then goes down the live tree by name, taking the first child
// that matches. For Root/Child/Leaf the chain is leaf, child, root, and k runs 1, 0. Null when a
// name on the way is missing.
GameObject* FindLive(Scene& scene, const TemplateDef& def, size_t index) {
  std::vector<size_t> chain;
  for (int i = static_cast<int>(index); i >= 0; i = def.objects[static_cast<size_t>(i)].parent)
    chain.push_back(static_cast<size_t>(i));
  GameObject* g = scene.Find(def.objects[chain.back()].name);
  for (size_t k = chain.size() - 1; g && k-- > 0;) {
    const std::string& name = def.objects[chain[k]].name;
    GameObject* next = nullptr;
    for (size_t c = 0; c < g->childCount() && !next; ++c)
      if (g->child(c)->name() == name) next = g->child(c);
    g = next;
  }
  return g;
}

// The `ordinal`-th component of the object whose type is `type`.
template <class List>
Component* NthOfType(const List& list, const std::type_info& type, int ordinal) {
  // typeid asks for the exact type, so a derived class does not match. The ordinal counts down on
  // matches alone: 1 passes the first and returns the second.
  for (const auto& c : list)
    if (typeid(*c) == type && ordinal-- == 0) return c.get();
  return nullptr;
}

}  // namespace

std::vector<std::string> ApplySceneChanges(Scene& scene, const TemplateDef& before,
                                           const TemplateDef& after) {
  std::vector<std::string> notes;
  const std::vector<std::string> beforePaths = Paths(before);
  const std::vector<std::string> afterPaths = Paths(after);
  std::map<std::string, size_t> beforeAt;
  for (size_t i = 0; i < beforePaths.size(); ++i) beforeAt.emplace(beforePaths[i], i);
  std::map<std::string, size_t> afterAt;
  for (size_t i = 0; i < afterPaths.size(); ++i) afterAt.emplace(afterPaths[i], i);
  for (size_t i = 0; i < beforePaths.size(); ++i)
    if (!afterAt.count(beforePaths[i])) notes.push_back(beforePaths[i] + " was taken out");
  for (size_t i = 0; i < after.objects.size(); ++i) {
    const ObjectDef& now = after.objects[i];
    auto found = beforeAt.find(afterPaths[i]);
    if (found == beforeAt.end()) {
      notes.push_back(afterPaths[i] + " is new");
      continue;
    }
    const ObjectDef& was = before.objects[found->second];
    if (now.nested || was.nested) {
      if (now.nestedName != was.nestedName)
        notes.push_back(afterPaths[i] + " stands for another template");
      continue;
    }
    if (!(now.position == was.position) || !(now.rotation == was.rotation) ||
        !(now.scale == was.scale) || now.active != was.active || now.tag != was.tag ||
        now.layer != was.layer)
      notes.push_back(afterPaths[i] + " has another pose, tag, layer or activity");
    GameObject* live = FindLive(scene, after, i);
    // Counts the components met so far by type, so the second of two of one type is paired with
    // the second in the old prototypes and in the live object.
    std::map<const std::type_info*, int> seen;
    for (const auto& proto : now.prototypes) {
      const std::type_info& type = typeid(*proto);
      const int ordinal = seen[&type]++;
      Component* old = NthOfType(was.prototypes, type, ordinal);
      if (!old) {
        notes.push_back(afterPaths[i] + " has a new component");
        continue;
      }
      // Without a live object or component there is nothing to write to, and no note is made.
      Component* target = live ? NthOfType(live->components(), type, ordinal) : nullptr;
      if (!target) continue;
      const std::vector<Value> b = Record(*old);
      const std::vector<Value> a = Record(*proto);
      if (a == b) continue;
      Writer w(b, a);
      target->Fields(w);
    }
    if (was.prototypes.size() > now.prototypes.size())
      notes.push_back(afterPaths[i] + " lost a component");
  }
  return notes;
}

}  // namespace swathe
