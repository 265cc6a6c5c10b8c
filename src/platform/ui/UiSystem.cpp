// Button input, hit testing, the headless button API and the draw pass.
#include "platform/ui/UiSystem.hpp"

#include <SDL.h>

#include <algorithm>

#include "platform/base/Screen.hpp"
#include "platform/input/Input.hpp"
#include "platform/ui/UiLayout.hpp"
#include "platform/ui/UiRegistry.hpp"
#include "platform/ui/UiRenderer.hpp"

namespace swathe {
namespace {

// Either an enabled widget with raycastTarget set or an enabled button is enough, so a button with
// no graphic of its own still catches presses over its rect.
bool TakesHits(const GameObject& go) {
  for (const auto& c : go.components()) {
    if (!c->isActiveAndEnabled()) continue;
    if (const auto* w = dynamic_cast<const Widget*>(c.get()); w && w->raycastTarget) return true;
    if (dynamic_cast<const Button*>(c.get())) return true;
  }
  return false;
}

// The nearest button on the object or above it, up to the canvas.
Button* ButtonAt(GameObject* go, const GameObject* canvasRoot) {
  for (; go; go = go->parent()) {
    // A disabled button is passed over and the climb goes on, so an enabled button further up can
    // still answer. The canvas root is tested too before the loop stops.
    if (Button* b = go->GetComponent<Button>(); b && b->isActiveAndEnabled()) return b;
    if (go == canvasRoot) break;
  }
  return nullptr;
}

const Canvas* RootCanvasOf(const GameObject& object) {
  const Canvas* found = nullptr;
  for (const GameObject* g = &object; g; g = g->parent()) {
    // Each canvas met on the way up overwrites the last, so the outermost wins. Its enabled state
    // is not looked at: a canvas nested under a disabled one still counts as nested.
    if (const Canvas* c = g->GetComponent<Canvas>()) found = c;
  }
  return found;
}

// The active, enabled buttons bound to `handler`, in the scene's walk order.
std::vector<Button*> ButtonsBoundTo(const Scene& scene, std::string_view handler) {
  std::vector<Button*> out;
  for (Button* b : UiRegistry::Buttons(scene)) {
    if (b->handler == handler && b->isActiveAndEnabled()) out.push_back(b);
  }
  // The registry fills a gap with its last entry, so its order depends on what was removed before.
  // Sorting makes the first match the same on each run.
  UiRegistry::InSceneOrder(out);
  return out;
}

}  // namespace

Vec2 Ui::screenSize() {
  return Vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
}

std::vector<Canvas*> Ui::Canvases(Scene& scene) {
  std::vector<Canvas*> out;
  for (Canvas* c : UiRegistry::Canvases(scene)) {
    // Nested canvases are dropped here because their objects are laid out as part of the outermost
    // canvas. Listing them as well would draw and hit them twice.
    if (c->isActiveAndEnabled() && RootCanvasOf(*c->gameObject()) == c) out.push_back(c);
  }
  UiRegistry::InSceneOrder(out);  // ties keep their place in the scene
  // World canvases go first and so end up beneath screen ones, whatever their sortOrder. Screen 5,
  // world 9 and screen 0 come out as world 9, screen 0, screen 5.
  std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
    const bool wa = a->renderMode == CanvasMode::WorldSpace,
               wb = b->renderMode == CanvasMode::WorldSpace;
    if (wa != wb) return wa;
    return a->sortOrder < b->sortOrder;
  });
  return out;
}

Button* Ui::HitTestButton(Scene& scene, Vec2 pixel) {
  GameObject* canvasRoot = nullptr;
  GameObject* hit = HitTestObject(scene, pixel, &canvasRoot);
  if (!hit) return nullptr;
  Button* b = ButtonAt(hit, canvasRoot);
  return b && b->interactable ? b : nullptr;  // the topmost hit decides, even without a button
}

GameObject* Ui::HitTestObject(Scene& scene, Vec2 pixel, GameObject** canvasRoot) {
  std::vector<Canvas*> canvases = Canvases(scene);
  std::vector<UiNode> nodes;
  // Both loops run against the draw order. Layout lists parents before children and later siblings
  // last, so the first match from the back is what the player sees on top.
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    if ((*it)->renderMode != CanvasMode::ScreenSpace) continue;
    nodes.clear();
    LayoutCanvas(**it, screenSize(), nullptr, nodes);
    for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) {
      if (!TakesHits(*n->object) || !n->Contains(pixel)) continue;
      // Written only on a hit, so callers set their pointer to null beforehand.
      if (canvasRoot) *canvasRoot = (*it)->gameObject();
      return n->object;
    }
  }
  return nullptr;
}

Button* Ui::FindButtonByHandler(Scene& scene, std::string_view handler) {
  for (Button* b : ButtonsBoundTo(scene, handler)) {
    if (b->interactable) return b;
  }
  return nullptr;
}

bool Ui::TapButton(Scene& scene, std::string_view handler) {
  Button* b = FindButtonByHandler(scene, handler);
  // No hit test happens here, so a button that is covered or off the screen is clicked as well.
  // The result is Click's own, which is false when nothing handled the click.
  return b && b->Click();
}

std::string Ui::PathOf(const GameObject& object) {
  std::string path = object.name();
  for (const GameObject* g = object.parent(); g; g = g->parent()) path = g->name() + "/" + path;
  return path;
}

bool Ui::TapButtonOnScreen(Scene& scene, std::string_view handler, std::string* why) {
  // The reason kept is the one of the button that came closest to taking the tap.
  int closest = -1;
  std::string reason = "no button bound to it is shown";
  // Ranks run from 0 (not interactable) to 3 (covered). Only a higher rank replaces the reason, so
  // among equals the first button in walk order is the one reported.
  auto note = [&](int rank, std::string text) {
    if (rank > closest) {
      closest = rank;
      reason = std::move(text);
    }
  };
  const Vec2 screen = screenSize();
  for (Button* b : ButtonsBoundTo(scene, handler)) {
    const std::string name = "\"" + PathOf(*b->gameObject()) + "\"";
    if (!b->interactable) {
      note(0, "its button " + name + " is not interactable");
      continue;
    }
    const std::optional<UiScreenRect> rect = ScreenRectOf(*b->gameObject());
    if (!rect) {
      note(1, "its button " + name + " is not on a screen canvas");
      continue;
    }
    const Vec2 c = rect->center();
    // Written as a negated positive test so that a NaN centre also counts as off the screen. The
    // right and bottom edges are outside: on a 1080 wide screen x = 1079.5 passes and 1080 does
    // not.
    if (!(c.x >= 0 && c.y >= 0 && c.x < screen.x && c.y < screen.y)) {
      note(2, "its button " + name + " is off the screen");
      continue;
    }
    GameObject* canvasRoot = nullptr;
    GameObject* hit = HitTestObject(scene, c, &canvasRoot);
    // The hit may be a child such as the button's label, hence the climb through ButtonAt.
    // Returning whatever Click answers means one call clicks at most one button.
    if (hit && ButtonAt(hit, canvasRoot) == b) return b->Click();
    note(3, "its button " + name + " is covered by " +
                (hit ? "\"" + PathOf(*hit) + "\"" : std::string("nothing that takes touches")));
  }
  if (why) *why = reason;
  return false;
}

std::optional<UiScreenRect> Ui::ScreenRectOf(const GameObject& object) {
  const Canvas* canvas = RootCanvasOf(object);
  if (!canvas || canvas->renderMode != CanvasMode::ScreenSpace) return std::nullopt;
  std::vector<UiNode> nodes;
  // A rect depends on each ancestor up to the canvas, so the whole canvas is laid out to find one
  // object. Inactive objects get no node and end in nullopt.
  LayoutCanvas(*canvas, screenSize(), nullptr, nodes);
  for (const UiNode& n : nodes) {
    if (n.object == &object) return n.screenRect();
  }
  return std::nullopt;
}

UiSystem::UiSystem(Scene& scene) : scene_(scene) { AddOverlayPass(this); }

// The overlay list was handed a plain pointer in the constructor, so it must be withdrawn before
// this object goes.
UiSystem::~UiSystem() { RemoveOverlayPass(this); }

void UiSystem::BeforeFrame() {
  for (int i = 0; i < Input::touchCount(); ++i) {
    const Touch t = Input::GetTouch(i);
    switch (t.phase) {
      case TouchPhase::Began:
        if (Button* b = Ui::HitTestButton(scene_, t.position)) {
          // The button may be destroyed while the finger is down, so a Ref is kept, which gives
          // null by the time of the release.
          pressed_[t.fingerId] = Ref<Button>(b);
          // Layout reads this flag to darken the button and everything under it.
          b->pressed_ = true;
        }
        break;
      case TouchPhase::Ended:
      case TouchPhase::Canceled: {
        auto it = pressed_.find(t.fingerId);
        if (it == pressed_.end()) break;
        Ref<Button> ref = it->second;
        // The entry goes before Click runs, since a handler can run any code; the Ref is copied
        // out first because erasing destroys the stored one.
        pressed_.erase(it);
        Button* b = ref.Get();
        if (!b) break;
        b->pressed_ = false;
        // A cancelled touch, or a button switched off during the press, only releases the pressed
        // look.
        if (t.phase != TouchPhase::Ended || !b->interactable || !b->isActiveAndEnabled()) break;
        // A click needs the finger to come up over the button it went down on.
        auto rect = Ui::ScreenRectOf(*b->gameObject());
        // The rect is worked out afresh, so a button that moved during the press is judged by
        // where it is now.
        if (rect && rect->Contains(t.position)) b->Click();
        break;
      }
      default:
        break;
    }
  }
  // Fingers that vanished without an end (input reset) release their buttons.
  for (auto it = pressed_.begin(); it != pressed_.end();) {
    bool alive = false;
    // Fingers that ended in this frame were already erased above, so what is left here without a
    // touch got no end event.
    for (int i = 0; i < Input::touchCount(); ++i) alive |= Input::GetTouch(i).fingerId == it->first;
    if (alive) {
      ++it;
      continue;
    }
    if (Button* b = it->second.Get()) b->pressed_ = false;
    it = pressed_.erase(it);
  }
}

void UiSystem::Draw(const FrameView& view) {
  // Reset before the early return below, so a frame without a renderer reports zeros instead of
  // the last frame's counts.
  lastVertices_ = 0;
  lastDrawCalls_ = 0;
  if (!renderer_ || renderer_->context() != SDL_GL_GetCurrentContext()) {
    renderer_.reset();  // a renderer of another context frees nothing (see ~UiRenderer)
    renderer_ = UiRenderer::Create();
    // The pointer stays null after a failure, so the next Draw tries again.
    if (!renderer_) return;
  }
  // Drawing uses the frame's own size, while hit testing uses Ui::screenSize(); presses land where
  // things are drawn only while the two agree.
  const Vec2 screen(static_cast<float>(view.width), static_cast<float>(view.height));
  std::vector<UiNode> nodes;
  UiMesh mesh;
  for (Canvas* canvas : Ui::Canvases(scene_)) {
    nodes.clear();
    mesh.vertices.clear();
    LayoutCanvas(*canvas, screen, &view, nodes);
    for (const UiNode& n : nodes) {
      for (const auto& c : n.object->components()) {
        if (!c->isActiveAndEnabled()) continue;
        // Widgets append in component order, so a later widget on the same object covers an
        // earlier one.
        if (const auto* w = dynamic_cast<const Widget*>(c.get())) w->Build(mesh, n);
      }
    }
    // An empty canvas costs no draw call and is not counted.
    if (mesh.vertices.empty()) continue;
    renderer_->Draw(mesh, view.width, view.height);
    lastVertices_ += mesh.vertices.size();
    ++lastDrawCalls_;
  }
}

}  // namespace swathe
