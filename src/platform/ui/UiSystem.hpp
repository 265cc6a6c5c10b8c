// The toolkit's part in the frame: button presses from touches at the start of
// each frame (add UiSystem after InputSystem, so it sees this frame's input),
// and the draw pass the renderer calls after the 3D scene.
//
// Button handlers therefore run at the frame's start, before Start/Update.
// Headless runs use everything here except drawing; the bot and replays press
// buttons by handler name with Ui::TapButtonOnScreen, as a finger would.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/Overlay.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {

class UiRenderer;

class UiSystem : public SceneSystem, public OverlayPass {
 public:
  explicit UiSystem(Scene& scene);
  ~UiSystem() override;
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  void BeforeFrame() override;
  void Draw(const FrameView& view) override;

  // Vertices the last Draw produced (for benchmarks and tools).
  size_t lastVertexCount() const { return lastVertices_; }
  int lastDrawCalls() const { return lastDrawCalls_; }

 private:
  Scene& scene_;
  std::map<int, Ref<Button>> pressed_;  // by finger id
  std::unique_ptr<UiRenderer> renderer_;
  size_t lastVertices_ = 0;
  int lastDrawCalls_ = 0;
};

class Ui {
 public:
  // Top-level canvases of the scene in draw order (world ones first, then by sortOrder).
  static std::vector<Canvas*> Canvases(Scene& scene);
  // The button a press at `pixel` reaches: the topmost hit-testable widget
  // decides, so panels block what is beneath them. Null when none.
  static Button* HitTestButton(Scene& scene, Vec2 pixel);
  // The first active, interactable button bound to `handler`, in draw order.
  static Button* FindButtonByHandler(Scene& scene, std::string_view handler);
  // Clicks that button as a tap would. False when there is none.
  static bool TapButton(Scene& scene, std::string_view handler);
  // Taps a button bound to `handler` the way a finger would: only a button
  // that is shown, interactable, on the screen and on top at the middle of its
  // rect takes it. False when none does, with what stood in the way in `why`
  // (e.g. "its button \"Menu/Start\" is covered by \"BlackFade/Picture\"").
  static bool TapButtonOnScreen(Scene& scene, std::string_view handler, std::string* why);
  // The topmost hit-testable object at `pixel` and the root of its canvas.
  static GameObject* HitTestObject(Scene& scene, Vec2 pixel, GameObject** canvasRoot = nullptr);
  // "Root/Child/Object": an object's names from its root, for messages.
  static std::string PathOf(const GameObject& object);
  // Where an object under a screen canvas lands on the current screen.
  static std::optional<UiScreenRect> ScreenRectOf(const GameObject& object);
  // The screen size the toolkit lays out for (Screen::width/height).
  static Vec2 screenSize();
};

}  // namespace swathe
