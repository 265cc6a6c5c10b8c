/*
 * Keeps one process-wide table of component types, searchable by name or by C++ type. Each entry
 * lives in its own heap block and both maps hold its address, so pointers from Find stay valid
 * while the table grows. The table is built on first use, which lets static initializers register
 * types.
 */
#include "platform/scene/Registry.hpp"

#include <typeindex>
#include <unordered_map>
#include <vector>

namespace swathe {
namespace {

struct RegistryState {
  std::vector<std::unique_ptr<ComponentRegistry::Entry>> entries;
  std::unordered_map<std::string, ComponentRegistry::Entry*> byName;
  std::unordered_map<std::type_index, ComponentRegistry::Entry*> byType;
};

RegistryState& State() {
  static RegistryState state;
  return state;
}

}  // namespace

void ComponentRegistry::Add(Entry entry) {
  RegistryState& s = State();
  auto it = s.byName.find(entry.name);
  if (it != s.byName.end()) {
    // The old type key goes first, because the assignment below overwrites the only record of it.
    s.byType.erase(std::type_index(*it->second->type));
    *it->second = std::move(entry);
    s.byType[std::type_index(*it->second->type)] = it->second;
    return;
  }
  s.entries.push_back(std::make_unique<Entry>(std::move(entry)));
  Entry* e = s.entries.back().get();
  s.byName[e->name] = e;
  s.byType[std::type_index(*e->type)] = e;
}

const ComponentRegistry::Entry* ComponentRegistry::Find(std::string_view name) {
  RegistryState& s = State();
  auto it = s.byName.find(std::string(name));
  return it == s.byName.end() ? nullptr : it->second;
}

const ComponentRegistry::Entry* ComponentRegistry::Find(const std::type_info& type) {
  RegistryState& s = State();
  auto it = s.byType.find(std::type_index(type));
  return it == s.byType.end() ? nullptr : it->second;
}

}  // namespace swathe
