// The component types that scene and template files may name.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/scene/Component.hpp"

namespace swathe {

class ComponentRegistry {
 public:
  struct Entry {
    std::string name;
    const std::type_info* type;
    std::unique_ptr<Component> (*make)();
    std::unique_ptr<Component> (*clone)(const Component&);
    uint32_t hookMask;
  };

  // Registers T under `name` (registering the same name again replaces it).
  // T must be default constructible and copyable: templates keep one
  // configured prototype per component and copy it at every instantiation.
  template <class T>
  static void Register(std::string name) {
    static_assert(std::is_base_of_v<Component, T>);
    Add(Entry{std::move(name), &typeid(T),
              [] {
                std::unique_ptr<Component> c(new T());
                c->SetHookMask(HookMaskOf<T>());
                return c;
              },
              [](const Component& c) {
                return std::unique_ptr<Component>(new T(static_cast<const T&>(c)));
              },
              HookMaskOf<T>()});
  }
  static const Entry* Find(std::string_view name);
  static const Entry* Find(const std::type_info& type);

 private:
  static void Add(Entry entry);
};

}  // namespace swathe
