// The canvases and buttons of each scene that are active and enabled. They
// join in OnEnable and leave in OnDisable (which every deactivation and destroy
// runs first), so the toolkit finds them without walking the scene: a track of
// thousands of objects costs a tap nothing.
//
// The lists are in no particular order; InSceneOrder puts a few of them in the
// order a depth-first walk of the scene would meet them.
#pragma once

#include <cstddef>
#include <vector>

namespace swathe {

class Button;
class Canvas;
class Component;
class Scene;

class UiRegistry {
 public:
  static void Add(Canvas& canvas);
  static void Remove(Canvas& canvas);
  static void Add(Button& button);
  static void Remove(Button& button);

  // Live canvases and buttons of `scene`, unordered.
  static const std::vector<Canvas*>& Canvases(const Scene& scene);
  static const std::vector<Button*>& Buttons(const Scene& scene);

  // Sorts components of live objects into walk order: roots in order, each
  // object before its children, children in order, an object's components in
  // their order.
  template <class T>
  static void InSceneOrder(std::vector<T*>& items) {
    std::vector<Component*> base(items.begin(), items.end());
    SortInSceneOrder(base);
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = static_cast<T*>(base[i]);
  }

 private:
  static void SortInSceneOrder(std::vector<Component*>& items);
};

}  // namespace swathe
