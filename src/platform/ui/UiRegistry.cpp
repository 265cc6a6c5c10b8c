// Live canvases and buttons per scene, and the walk order of a few of them.
#include "platform/ui/UiRegistry.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "platform/scene/Scene.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {
namespace {

struct Lists {
  std::vector<Canvas*> canvases;
  std::vector<Button*> buttons;
};

// Scenes live on the frame thread, and so do their hooks. Never freed, so a
// scene torn down during exit still finds it.
std::unordered_map<const Scene*, Lists>& AllLists() {
  static auto* lists = new std::unordered_map<const Scene*, Lists>();
  return *lists;
}

template <class T>
void AddTo(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <class T>
void RemoveFrom(const Scene& scene, std::vector<T*> Lists::*member, T* item) {
  auto& all = AllLists();
  auto it = all.find(&scene);
  if (it == all.end()) return;
  std::vector<T*>& list = it->second.*member;
  auto at = std::find(list.begin(), list.end(), item);
  if (at == list.end()) return;
  *at = list.back();
  list.pop_back();
  // A scene whose last canvas and button left keeps nothing behind, so a new
  // scene made at the same address starts empty.
  if (it->second.canvases.empty() && it->second.buttons.empty()) all.erase(it);
}

// Sibling indices from the top root down to the object, then the component's
// index on it: compared in order, they give the depth-first walk's order (an
// ancestor's path is a prefix of, and so sorts before, its descendants').
struct WalkKey {
  std::vector<size_t> path;
  size_t component = 0;
  bool operator<(const WalkKey& o) const {
    if (path != o.path) return path < o.path;
    return component < o.component;
  }
};

WalkKey KeyOf(const Component& c) {
  WalkKey key;
  const GameObject* object = c.gameObject();
  for (const GameObject* g = object; g; g = g->parent()) key.path.push_back(g->siblingIndex());
  std::reverse(key.path.begin(), key.path.end());
  const auto& list = object->components();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == &c) key.component = i;
  }
  return key;
}

const std::vector<Canvas*> kNoCanvases;
const std::vector<Button*> kNoButtons;

}  // namespace

void UiRegistry::Add(Canvas& canvas) { AddTo(AllLists()[&canvas.scene()].canvases, &canvas); }
void UiRegistry::Remove(Canvas& canvas) { RemoveFrom(canvas.scene(), &Lists::canvases, &canvas); }
void UiRegistry::Add(Button& button) { AddTo(AllLists()[&button.scene()].buttons, &button); }
void UiRegistry::Remove(Button& button) { RemoveFrom(button.scene(), &Lists::buttons, &button); }

const std::vector<Canvas*>& UiRegistry::Canvases(const Scene& scene) {
  auto it = AllLists().find(&scene);
  return it == AllLists().end() ? kNoCanvases : it->second.canvases;
}

const std::vector<Button*>& UiRegistry::Buttons(const Scene& scene) {
  auto it = AllLists().find(&scene);
  return it == AllLists().end() ? kNoButtons : it->second.buttons;
}

void UiRegistry::SortInSceneOrder(std::vector<Component*>& items) {
  if (items.size() < 2) return;
  std::vector<std::pair<WalkKey, Component*>> keyed;
  keyed.reserve(items.size());
  for (Component* c : items) keyed.emplace_back(KeyOf(*c), c);
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < items.size(); ++i) items[i] = keyed[i].second;
}

}  // namespace swathe
