// Walking the configured component prototypes of a template library, for the
// checks that need every template loaded first (button handlers and the
// objects they call).
#pragma once

#include <string>

#include "platform/scene/Fields.hpp"
#include "platform/scene/Template.hpp"

namespace swathe {

// Checkers walk prototypes with a visitor that reads nothing but the kinds of
// field they test.
using PrototypeVisitor = FieldWalker;

// "Root/Child/Leaf" of object `index` in `def`, for messages.
inline std::string ObjectPath(const TemplateDef& def, size_t index) {
  std::string path;
  for (int i = static_cast<int>(index); i >= 0; i = def.objects[static_cast<size_t>(i)].parent) {
    const std::string& name = def.objects[static_cast<size_t>(i)].name;
    path = path.empty() ? name : name + "/" + path;
  }
  return path;
}

// Calls fn(def, objectIndex, prototype) for each configured component of every
// template and of the scene; stops at the first fn that returns false.
template <class F>
bool ForEachPrototype(const TemplateLibrary& lib, F&& fn) {
  auto walk = [&fn](const TemplateDef& def) {
    for (size_t i = 0; i < def.objects.size(); ++i) {
      for (const auto& proto : def.objects[i].prototypes) {
        if (!fn(def, i, *proto)) return false;
      }
    }
    return true;
  };
  for (const std::string& name : lib.TemplateNames()) {
    if (const TemplateDef* def = lib.Find(name); def && !walk(*def)) return false;
  }
  if (lib.scene() && !walk(*lib.scene())) return false;
  return true;
}

}  // namespace swathe
