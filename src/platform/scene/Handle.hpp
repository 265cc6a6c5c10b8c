// Generational handles. Every GameObject and Component owns one slot of the
// process-wide handle table; a Ref<T> is (slot, generation) and reads as empty
// once its target is destroyed, because destruction bumps the generation.
// A Ref never dangles, so it may be kept across frames; a raw pointer may not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/base/BlockPool.hpp"

namespace swathe {

// Base of everything a handle can point at. Objects and components are
// made by the thousand with each segment, so their heap copies come from
// the block pool.
class Entity : public PooledAllocation {
 public:
  Entity();
  Entity(const Entity&);  // a copy gets a slot of its own
  Entity& operator=(const Entity&) = delete;
  virtual ~Entity();

  uint32_t handleIndex() const { return handleIndex_; }
  uint32_t handleGeneration() const { return handleGen_; }
  // Makes every handle to this entity read empty now, ahead of its end (its
  // memory may be given back a few frames later).
  void ReleaseHandle();

 private:
  uint32_t handleIndex_ = 0;
  uint32_t handleGen_ = 0;
};

namespace handles {
// Generation reserved for references inside a parsed template that still name
// an object by its index in the template ("unresolved"); never a live generation.
inline constexpr uint32_t kUnresolved = 0xFFFFFFFFu;
// One slot of the table: whom it points at now, and how often it was reused.
struct Slot {
  Entity* entity = nullptr;
  uint32_t generation = 1;
};
// The table as the lookups read it (Handle.cpp keeps it): reading a Ref is
// the commonest thing a frame does, so it is a few loads, not a call. Slot 0
// is the null handle and never points at anything.
extern const Slot* g_slots;
extern size_t g_slotCount;
inline Entity* Lookup(uint32_t index, uint32_t generation) {
  if (index >= g_slotCount) return nullptr;
  const Slot& s = g_slots[index];
  return s.generation == generation ? s.entity : nullptr;
}
size_t LiveCount();
}  // namespace handles

// Untyped part of a reference; the typed Ref<T> adds the cast.
class RefBase {
 public:
  RefBase() = default;
  explicit RefBase(const Entity* e)
      : index_(e ? e->handleIndex() : 0), gen_(e ? e->handleGeneration() : 0) {}

  Entity* GetEntity() const { return handles::Lookup(index_, gen_); }
  bool IsNull() const { return index_ == 0; }
  void Reset() { index_ = gen_ = 0; }

  // Template-local form: names object number `localIndex` of a template.
  bool IsUnresolved() const { return gen_ == handles::kUnresolved; }
  uint32_t UnresolvedIndex() const { return index_; }
  void SetUnresolved(uint32_t localIndex) {
    index_ = localIndex;
    gen_ = handles::kUnresolved;
  }
  void SetEntity(const Entity* e) { *this = RefBase(e); }

  bool operator==(const RefBase& o) const { return index_ == o.index_ && gen_ == o.gen_; }

 private:
  uint32_t index_ = 0;
  uint32_t gen_ = 0;
};

template <class T>
class Ref : public RefBase {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : RefBase(p) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : RefBase(o) {}

  // Null when the target was destroyed (or never set).
  T* Get() const { return static_cast<T*>(GetEntity()); }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  // Checked downcast; empty when the target is not a U.
  template <class U>
  Ref<U> As() const {
    return Ref<U>(dynamic_cast<U*>(Get()));
  }
};

}  // namespace swathe
