#include "platform/scene/Handle.hpp"

#include <vector>

namespace swathe {
namespace {

using handles::Slot;

// Slot 0 is the null handle and never handed out.
struct HandleTable {
  std::vector<Slot> slots{Slot{}};
  std::vector<uint32_t> freeList;
  size_t live = 0;
};

HandleTable& Table() {
  // Never destroyed: entities in other statics (the main template library's
  // prototypes) release their slots during exit, after this table would go.
  static HandleTable* table = new HandleTable();
  return *table;
}

uint32_t Acquire(Entity* e, uint32_t& generation) {
  HandleTable& t = Table();
  uint32_t index;
  if (!t.freeList.empty()) {
    index = t.freeList.back();
    t.freeList.pop_back();
  } else {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.push_back(Slot{});
    handles::g_slots = t.slots.data();
    handles::g_slotCount = t.slots.size();
  }
  t.slots[index].entity = e;
  generation = t.slots[index].generation;
  ++t.live;
  return index;
}

void Release(uint32_t index) {
  HandleTable& t = Table();
  Slot& s = t.slots[index];
  s.entity = nullptr;
  // Skip 0 and the reserved "unresolved" generation when wrapping.
  do {
    ++s.generation;
  } while (s.generation == 0 || s.generation == handles::kUnresolved);
  t.freeList.push_back(index);
  --t.live;
}

}  // namespace

Entity::Entity() { handleIndex_ = Acquire(this, handleGen_); }
Entity::Entity(const Entity&) { handleIndex_ = Acquire(this, handleGen_); }
Entity::~Entity() {
  if (handleIndex_ != 0) Release(handleIndex_);
}

void Entity::ReleaseHandle() {
  if (handleIndex_ == 0) return;
  Release(handleIndex_);
  handleIndex_ = 0;
}

namespace handles {

const Slot* g_slots = nullptr;
size_t g_slotCount = 0;

size_t LiveCount() { return Table().live; }

}  // namespace handles
}  // namespace swathe
