// Layout of one canvas into screen space, shared by hit testing (headless too)
// and drawing. A node maps its object's local UI units (origin at the pivot,
// y up) to screen pixels (y down): pixel = origin + (u * scale.x, -v * scale.y).
// The node list is rebuilt on demand and valid until the scene changes; it
// holds raw pointers, so never keep it across frames.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/Math.hpp"
#include "platform/render/Overlay.hpp"
#include "platform/ui/Widgets.hpp"

namespace swathe {

struct UiNode {
  GameObject* object = nullptr;
  Vec2 origin{0, 0};        // screen pixels of the pivot
  Vec2 scale{1, 1};         // pixels per local unit
  Vec2 lo{0, 0}, hi{0, 0};  // the rect in local units, relative to the pivot
  Color tint{1, 1, 1, 1};   // pressed buttons darken what they hold

  Vec2 ToScreen(Vec2 local) const {
    return Vec2(origin.x + local.x * scale.x, origin.y - local.y * scale.y);
  }
  UiScreenRect screenRect() const;
  bool Contains(Vec2 pixel) const;
};

struct UiVertex {
  float x, y, u, v;
  uint8_t r, g, b, a;
};

struct UiMesh {
  std::vector<UiVertex> vertices;  // triangles
  // Axis-aligned quad from screen corners p0 (top-left) and p1 (bottom-right).
  void Quad(Vec2 p0, Vec2 p1, Vec2 uv0, Vec2 uv1, const Color& c);
};

// Lays out the active tree under `canvas`'s object. `view` is needed for world
// canvases (plates behind the camera are left out); screen canvases ignore it.
void LayoutCanvas(const Canvas& canvas, Vec2 screen, const FrameView* view,
                  std::vector<UiNode>& out);

Color Multiply(const Color& a, const Color& b);

}  // namespace swathe
