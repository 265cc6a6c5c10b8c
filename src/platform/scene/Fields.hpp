// Field declarations. Each component (and each plain record it holds) declares
// its data fields once, in `Fields(FieldVisitor&)`:
//
//   void Fields(FieldVisitor& v) override {
//     Base::Fields(v);
//     v("mRunSpeed", mRunSpeed);
//     v("gears", gears);          // Ref<GameObject>: a path inside the template
//     v("PlayerPrefab", prefab);  // TemplateOf<GameObject>: a template name
//     v("records", records);      // std::vector<Record>, Record has Fields()
//     v("looks", looks);          // SharedList<std::string>: one list for all copies
//     v("size", size, FieldRange{0, 1000});  // numbers (each of a vector's) within a range
//   }
//
// Every number read from data is checked against a range: the one given in
// the declaration, or else kDefaultRange, so no value beyond float range or
// absurdly large reaches the game.
// That one declaration drives loading and validation of scene and template
// files, the resolution of references at instantiation, and any inspector.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/base/Math.hpp"
#include "platform/scene/Handle.hpp"
#include "platform/scene/SharedList.hpp"

namespace swathe {

class GameObject;
class Component;
class TemplateDef;

// A bit mask of layers 0..31.
struct LayerMask {
  uint32_t bits = 0xFFFFFFFFu;
  constexpr bool operator==(const LayerMask&) const = default;
  constexpr bool Contains(int layer) const {
    return layer >= 0 && layer < 32 && (bits >> layer) & 1u;
  }
};

// What kind of target a Ref field accepts, and how to find it on an object.
// isTarget is null when the reference points at the object itself; otherwise
// the reference points at the first component of the object that passes it.
struct RefType {
  const std::type_info* type;  // null for a reference to the object itself
  bool (*isTarget)(const Component& c);
};

// A reference to a parsed template by name. Typed forms: TemplateOf<T>.
class TemplateRefBase {
 public:
  const TemplateDef* def() const { return def_; }
  const std::string& name() const { return name_; }
  explicit operator bool() const { return def_ != nullptr; }
  void Set(const TemplateDef* def, std::string name) {
    def_ = def;
    name_ = std::move(name);
  }

 private:
  const TemplateDef* def_ = nullptr;
  std::string name_;
};

// A text field that names an asset of one kind (a sound clip, a sprite).
// Field types opt in with `std::string& AssetName()` and a static
// `const AssetKind& Kind()`; data holds the plain name.
struct AssetKind {
  const char* what;                       // for messages: "sound clip", "sprite"
  bool (*exists)(std::string_view name);  // whether the name is known
};

// Record and list adaptors let the visitor walk nested structures without
// knowing their C++ types.
class FieldVisitor;
struct RecordAccess {
  std::function<void(FieldVisitor&)> visit;
};
struct ListAccess {
  std::function<size_t()> size;
  std::function<void(size_t)> resize;
  std::function<void(FieldVisitor&, size_t)> visitElement;  // calls v(nullptr-free name, elem)
  // False when the elements are plain values (numbers, texts, template
  // names): a pass that only looks for references can skip the list.
  bool mayHoldRefs = true;
};

// The values a number field (or each number of a vector, colour or list
// field) may take, both ends included.
struct FieldRange {
  double min, max;
};
// Numbers of fields declared without a range: far beyond any sensible
// position, speed or count, yet well inside float range, so arithmetic on
// them stays finite.
inline constexpr FieldRange kDefaultRange{-1e6, 1e6};

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;

  virtual void Field(const char* name, bool& v) = 0;
  virtual void Field(const char* name, int& v) = 0;
  virtual void Field(const char* name, float& v) = 0;
  virtual void Field(const char* name, double& v) = 0;
  virtual void Field(const char* name, std::string& v) = 0;
  virtual void Field(const char* name, Vec2& v) = 0;
  virtual void Field(const char* name, Vec3& v) = 0;
  virtual void Field(const char* name, Vec4& v) = 0;
  virtual void Field(const char* name, Quat& v) = 0;  // written as Euler degrees
  virtual void Field(const char* name, Color& v) = 0;
  virtual void Field(const char* name, LayerMask& v) = 0;
  virtual void EnumField(const char* name, int& v, std::span<const char* const> names) = 0;
  virtual void RefField(const char* name, RefBase& ref, const RefType& type) = 0;
  virtual void TemplateField(const char* name, TemplateRefBase& ref, const RefType& type) = 0;
  virtual void RecordField(const char* name, const RecordAccess& rec) = 0;
  virtual void ListField(const char* name, const ListAccess& list) = 0;
  // Reads like a text by default; a loader or checker overrides it to test the name.
  virtual void AssetField(const char* name, std::string& value, const AssetKind& /*kind*/) {
    Field(name, value);
  }

  template <class T>
  void operator()(const char* name, T& value);
  // A number field (or a vector or list of numbers) with its own range.
  template <class T>
  void operator()(const char* name, T& value, FieldRange range) {
    const FieldRange outer = range_;
    range_ = range;
    (*this)(name, value);
    range_ = outer;
  }

 protected:
  // The range of the number field being visited.
  FieldRange range_ = kDefaultRange;
};

// A visitor that reads nothing: passes that care about one kind of field (the
// references to resolve, the handlers to check) override just that one.
// Records and lists are walked into, so nested fields are seen too.
class FieldWalker : public FieldVisitor {
 public:
  void Field(const char*, bool&) override {}
  void Field(const char*, int&) override {}
  void Field(const char*, float&) override {}
  void Field(const char*, double&) override {}
  void Field(const char*, std::string&) override {}
  void Field(const char*, Vec2&) override {}
  void Field(const char*, Vec3&) override {}
  void Field(const char*, Vec4&) override {}
  void Field(const char*, Quat&) override {}
  void Field(const char*, Color&) override {}
  void Field(const char*, LayerMask&) override {}
  void EnumField(const char*, int&, std::span<const char* const>) override {}
  void RefField(const char*, RefBase&, const RefType&) override {}
  void TemplateField(const char*, TemplateRefBase&, const RefType&) override {}
  void RecordField(const char*, const RecordAccess& rec) override { rec.visit(*this); }
  void ListField(const char*, const ListAccess& list) override {
    for (size_t i = 0, n = list.size(); i < n; ++i) list.visitElement(*this, i);
  }
  void AssetField(const char*, std::string&, const AssetKind&) override {}
};

// Typed template reference: the template's root must carry a T (or be any
// object when T is GameObject). Instantiation lives in Template.hpp.
template <class T>
class TemplateOf : public TemplateRefBase {};

// Enum names: specialise to read and write an enum by its value names.
//   template <> struct EnumNames<GameType> { static constexpr const char* names[] = {...}; };
template <class E>
struct EnumNames;

namespace fields_detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsSharedList : std::false_type {};
template <class T>
struct IsSharedList<SharedList<T>> : std::true_type {};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};

template <class T>
struct IsTemplateOf : std::false_type {};
template <class T>
struct IsTemplateOf<TemplateOf<T>> : std::true_type {
  using Target = T;
};

template <class T, class = void>
struct HasFields : std::false_type {};
template <class T>
struct HasFields<T, std::void_t<decltype(std::declval<T&>().Fields(std::declval<FieldVisitor&>()))>>
    : std::true_type {};

template <class T, class = void>
struct IsAssetName : std::false_type {};
template <class T>
struct IsAssetName<T, std::void_t<decltype(std::declval<T&>().AssetName()), decltype(T::Kind())>>
    : std::true_type {};

template <class E, class = void>
struct HasEnumNames : std::false_type {};
template <class E>
struct HasEnumNames<E, std::void_t<decltype(EnumNames<E>::names)>> : std::true_type {};

// Elements that can never be or contain a reference.
template <class E>
inline constexpr bool kPlainElement =
    std::is_arithmetic_v<E> || std::is_enum_v<E> || std::is_same_v<E, std::string> ||
    IsTemplateOf<E>::value || std::is_same_v<E, Vec2> || std::is_same_v<E, Vec3> ||
    std::is_same_v<E, Vec4> || std::is_same_v<E, Quat> || std::is_same_v<E, Color> ||
    std::is_same_v<E, LayerMask>;

}  // namespace fields_detail

// RefTypeFor<T>(): the RefType of a Ref<T> or TemplateOf<T> field. Defined in
// Component.hpp (it needs the complete Component).
template <class T>
const RefType& RefTypeFor();

template <class T>
void FieldVisitor::operator()(const char* name, T& value) {
  using namespace fields_detail;
  if constexpr (std::is_enum_v<T>) {
    int v = static_cast<int>(value);
    if constexpr (HasEnumNames<T>::value) {
      EnumField(name, v, std::span<const char* const>(EnumNames<T>::names));
    } else {
      Field(name, v);
    }
    value = static_cast<T>(v);
  } else if constexpr (IsRef<T>::value) {
    RefField(name, value, RefTypeFor<typename IsRef<T>::Target>());
  } else if constexpr (IsTemplateOf<T>::value) {
    TemplateField(name, value, RefTypeFor<typename IsTemplateOf<T>::Target>());
  } else if constexpr (IsVector<T>::value) {
    using Elem = typename T::value_type;
    ListAccess list{[&value] { return value.size(); }, [&value](size_t n) { value.resize(n); },
                    [&value](FieldVisitor& v, size_t i) {
                      if constexpr (std::is_same_v<Elem, bool>) {
                        bool b = value[i];
                        v("", b);
                        value[i] = b;
                      } else {
                        v("", value[i]);
                      }
                    },
                    !kPlainElement<Elem>};
    ListField(name, list);
  } else if constexpr (IsSharedList<T>::value) {
    using Elem = typename T::value_type;
    static_assert(!std::is_same_v<Elem, bool>, "SharedList<bool> is not supported");
    ListAccess list{
        [&value] { return value.size(); }, [&value](size_t n) { value.Edit().resize(n); },
        [&value](FieldVisitor& v, size_t i) { v("", value.Edit()[i]); }, !kPlainElement<Elem>};
    ListField(name, list);
  } else if constexpr (IsAssetName<T>::value) {
    AssetField(name, value.AssetName(), T::Kind());
  } else if constexpr (HasFields<T>::value) {
    RecordField(name, RecordAccess{[&value](FieldVisitor& v) { value.Fields(v); }});
  } else {
    Field(name, value);
  }
}

}  // namespace swathe
