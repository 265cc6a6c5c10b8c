// The widget toolkit's components.
//
// A `Canvas` is the root of a UI tree. Screen canvases map a reference
// resolution onto the screen (matchWidthOrHeight picks which side decides the
// scale, 0 = width, 1 = height, between = a blend); world canvases hold
// plates (nameplates) whose world position is projected through the camera
// and drawn facing it.
//
// Layout is RectTransform-like: `UiRect` gives anchors (fractions of the parent
// rect), a pivot and a size in reference units; the object's Transform local
// position is the pivot's offset from the anchor point and its local scale
// scales the widget and its children about the pivot. Objects without a UiRect
// lay out as a zero-size rect anchored at the parent's centre, so plain group
// objects and code that sets local positions just work. Units are y up.
//
// Widgets (Image, Sprite, Label, Slider; the C++ class of Image is UiImage)
// draw in tree order (later = on top).
// A Button makes its object's rect clickable and calls a handler by name on a
// target object: handlers are methods registered per component type
// (RegisterHandler<T>("ButtonStartGame", &T::ButtonStartGame)) and checked
// when templates are loaded (CheckButtonHandlers).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/ui/UiAtlas.hpp"

namespace swathe {

class TemplateLibrary;
struct LoadError;
struct UiNode;
struct UiMesh;

// ---- field types and enums ----

// A sprite of the UI atlas named in the data; checked when templates load.
class SpriteName {
 public:
  SpriteName() = default;
  SpriteName(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  bool empty() const { return name_.empty(); }
  const SpriteInfo* info() const { return UiAtlas::Get().FindSprite(name_); }
  bool operator==(const SpriteName& o) const { return name_ == o.name_; }

  std::string& AssetName() { return name_; }
  static const AssetKind& Kind();

 private:
  std::string name_;
};

// A button handler named in the data; the name must be registered by some
// component type (RegisterHandler) when templates load.
class HandlerName {
 public:
  HandlerName() = default;
  HandlerName(std::string name) : name_(std::move(name)) {}
  HandlerName(const char* name) : name_(name) {}
  const std::string& name() const { return name_; }
  bool empty() const { return name_.empty(); }
  bool operator==(std::string_view other) const { return name_ == other; }

  std::string& AssetName() { return name_; }
  static const AssetKind& Kind();

 private:
  std::string name_;
};

enum class CanvasMode { ScreenSpace, WorldSpace };
template <>
struct EnumNames<CanvasMode> {
  static constexpr const char* names[] = {"ScreenSpace", "WorldSpace"};
};

enum class ImageType { Simple, Sliced, Filled };
template <>
struct EnumNames<ImageType> {
  static constexpr const char* names[] = {"Simple", "Sliced", "Filled"};
};

enum class FillMethod { Horizontal, Vertical };
template <>
struct EnumNames<FillMethod> {
  static constexpr const char* names[] = {"Horizontal", "Vertical"};
};

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
template <>
struct EnumNames<TextAnchor> {
  static constexpr const char* names[] = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                          "MiddleLeft", "MiddleCenter", "MiddleRight",
                                          "LowerLeft",  "LowerCenter",  "LowerRight"};
};

// ---- layout ----

class Canvas : public Component {
 public:
  Vec2 referenceResolution{1080, 1920};
  float matchWidthOrHeight = 0.5f;
  CanvasMode renderMode = CanvasMode::ScreenSpace;
  int sortOrder = 0;  // higher draws later (on top) and is hit first

  void Fields(FieldVisitor& v) override {
    v("referenceResolution", referenceResolution, FieldRange{1, 20000});
    v("matchWidthOrHeight", matchWidthOrHeight);
    v("renderMode", renderMode);
    v("sortOrder", sortOrder);
  }
  // Pixels per reference unit on a screen of this size.
  float ScaleFactor(Vec2 screen) const;
  // Joins and leaves the scene's list of live canvases (UiRegistry).
  void OnEnable() override;
  void OnDisable() override;
};

class UiRect : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 size{100, 100};  // added to the span of the anchors (the whole size when they meet)

  void Fields(FieldVisitor& v) override {
    v("anchorMin", anchorMin);
    v("anchorMax", anchorMax);
    v("pivot", pivot);
    v("size", size);
  }
  // Both anchors at one point (e.g. {0.5, 1} = top centre).
  void SetAnchor(Vec2 a) { anchorMin = anchorMax = a; }
};

// Where an object lands on the screen this frame.
struct UiScreenRect {
  Vec2 min{0, 0}, max{0, 0};  // pixels, y down
  bool Contains(Vec2 p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
  }
  Vec2 center() const { return (min + max) * 0.5f; }
};

// ---- widgets ----

class Widget : public Component {
 public:
  Color color;
  bool raycastTarget = true;  // takes part in hit tests (blocks what is below)

  void Fields(FieldVisitor& v) override {
    v("color", color);
    v("raycastTarget", raycastTarget);
  }
  // Size of the object's UiRect (added when missing).
  float width() const;
  float height() const;
  void SetWidth(float w);
  void SetHeight(float h);
  void SetAlpha(float a) { color.a = a; }

  // Appends the widget's triangles; `node` says where the object is.
  virtual void Build(UiMesh& mesh, const UiNode& node) const = 0;
};

// A plain coloured rectangle or a sprite (simple, nine-sliced or filled); "Image"
// in data (the name Image is taken by the renderer's screenshot type).
class UiImage : public Widget {
 public:
  SpriteName sprite;                        // empty: a plain rectangle in `color`
  ImageType imageType = ImageType::Simple;  // "type" names the component in data
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1;  // Filled: the share shown, from the left (or the bottom)

  void Fields(FieldVisitor& v) override {
    Widget::Fields(v);
    v("sprite", sprite);
    v("imageType", imageType);
    v("fillMethod", fillMethod);
    v("fillAmount", fillAmount);
  }
  // The picture by name; unknown names log an error and keep the old picture.
  bool SetSprite(const std::string& name);
  void SetFillAmount(float f);
  void Build(UiMesh& mesh, const UiNode& node) const override;
};

// The toolkit's "sprite widget": an image that is sliced when its picture has
// borders, so panels and bars stretch cleanly when their width changes.
class Sprite : public UiImage {
 public:
  Sprite() { imageType = ImageType::Sliced; }
};

class Label : public Widget {
 public:
  std::string text;
  float fontSize = 40;  // reference units, the height of a line's em box
  bool bold = false;
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool wrap = false;      // break lines at the rect's width
  float lineSpacing = 1;  // multiple of the font's line height
  // A drop shadow behind each glyph, for text over the 3D scene; alpha 0 = none.
  Color shadowColor{0, 0, 0, 0};
  Vec2 shadowOffset{3, -3};  // reference units

  Label() { raycastTarget = false; }
  void Fields(FieldVisitor& v) override {
    Widget::Fields(v);
    v("text", text);
    v("fontSize", fontSize, FieldRange{1, 1000});
    v("bold", bold);
    v("alignment", alignment);
    v("wrap", wrap);
    v("lineSpacing", lineSpacing);
    v("shadowColor", shadowColor);
    v("shadowOffset", shadowOffset);
  }
  void SetText(std::string t) { text = std::move(t); }

  // The player's text size (1 = as authored; set at run time, not in data).
  // Above 1 the text grows only as far as its rect holds it, never below the
  // authored size; below 1 it is simply smaller.
  float textScale = 1;
  // The font size drawn in a rect of `box` reference units.
  float DrawnFontSize(Vec2 box) const;

  struct Line {
    std::vector<uint32_t> codepoints;
    float width = 0;  // reference units
  };
  // The lines as laid out for a rect of `maxWidth` units (used only with wrap).
  std::vector<Line> LayoutLines(float maxWidth) const { return LayoutLinesAt(fontSize, maxWidth); }
  std::vector<Line> LayoutLinesAt(float size, float maxWidth) const;
  // Width of the widest line with no wrapping, in reference units.
  float PreferredWidth() const;
  float LineHeight() const { return LineHeightAt(fontSize); }
  float LineHeightAt(float size) const;
  void Build(UiMesh& mesh, const UiNode& node) const override;
};

// A progress bar: a background and a fill showing `value` (always 0..1).
class Slider : public Widget {
 public:
  SpriteName backgroundSprite{"bar_bg"};
  SpriteName fillSprite{"bar_fill"};
  Color backgroundColor{0.15f, 0.15f, 0.2f, 0.6f};
  float padding = 4;  // reference units between the background's edge and the fill

  void Fields(FieldVisitor& v) override {
    Widget::Fields(v);
    v("value", value_);
    v("backgroundSprite", backgroundSprite);
    v("fillSprite", fillSprite);
    v("backgroundColor", backgroundColor);
    v("padding", padding);
  }
  float value() const;
  void SetValue(float v);
  void Build(UiMesh& mesh, const UiNode& node) const override;

 private:
  float value_ = 0;
};

// ---- buttons and handlers ----

class Button : public Component {
 public:
  Ref<GameObject> target;  // the object whose component has the handler; empty: this object
  HandlerName handler;
  bool interactable = true;
  Color pressedTint{0.8f, 0.8f, 0.8f, 1};  // multiplies the colours below while held

  void Fields(FieldVisitor& v) override {
    v("target", target);
    v("handler", handler);
    v("interactable", interactable);
    v("pressedTint", pressedTint);
  }
  // Calls the bound handler (and onClick, for buttons wired in code). False
  // when nothing could be called.
  bool Click();
  bool pressed() const { return pressed_; }
  // Joins and leaves the scene's list of live buttons (UiRegistry).
  void OnEnable() override;
  void OnDisable() override;

  std::function<void()> onClick;
  // Runs first on every click of any button (a click sound); empty: none.
  static std::function<void(const Button&)> anyClick;

 private:
  friend class UiSystem;
  bool pressed_ = false;
};

// Handlers: public, parameterless methods of components, registered per type.
class UiHandlers {
 public:
  template <class T>
  static void Register(std::string name, void (T::*method)()) {
    static_assert(std::is_base_of_v<Component, T>);
    Add(
        std::move(name), typeid(T),
        [method](Component& c) {
          T* t = dynamic_cast<T*>(&c);
          if (t) (t->*method)();
          return t != nullptr;
        },
        [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; });
  }
  // Calls `name` on the first component of `target` that has it.
  static bool Invoke(GameObject& target, std::string_view name);
  static bool Has(const Component& c, std::string_view name);
  static bool Known(std::string_view name);

 private:
  static void Add(std::string name, const std::type_info& type,
                  std::function<bool(Component&)> call,
                  std::function<bool(const Component&)> matches);
};

template <class T>
void RegisterHandler(std::string name, void (T::*method)()) {
  UiHandlers::Register<T>(std::move(name), method);
}

// Checks every Button in `lib`: its handler is registered for a component of
// the target object. The message names the file, the button and the handler.
std::optional<LoadError> CheckButtonHandlers(const TemplateLibrary& lib);

// ---- world-space plates ----

// On a plate of a world canvas: the plate is drawn at the target's position
// plus `worldOffset` (instead of its own position) while the target exists.
class WorldAnchor : public Component {
 public:
  Ref<GameObject> target;
  Vec3 worldOffset{0, 0, 0};
  bool hideWithoutTarget = false;  // true: not drawn once the target is gone

  void Fields(FieldVisitor& v) override {
    v("target", target);
    v("worldOffset", worldOffset);
    v("hideWithoutTarget", hideWithoutTarget);
  }
};

// Registers every toolkit component (widgets, layout, tweens, the demo panel
// and its handler) for the data files.
void RegisterUiComponents();

}  // namespace swathe
