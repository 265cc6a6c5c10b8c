// What the renderer hands to the passes drawn over the 3D scene (the UI canvas,
// the world-space nameplate layer, the pause overlay). The renderer calls every
// registered pass, in registration order, after drawing the scene each frame.
#pragma once

#include "platform/base/Math.hpp"

namespace swathe {

struct FrameView {
  int width = 0;  // drawable size in pixels
  int height = 0;
  bool hasCamera = false;
  Mat4 view{1.0f};
  Mat4 projection{1.0f};
  Vec3 cameraPosition{0, 0, 0};
  Quat cameraRotation{1, 0, 0, 0};
};

class OverlayPass {
 public:
  virtual ~OverlayPass() = default;
  // Called with the GL context current and the default framebuffer bound.
  virtual void Draw(const FrameView& view) = 0;
};

// Registration is process-wide so a pass can be added before or after the renderer exists.
void AddOverlayPass(OverlayPass* pass);
void RemoveOverlayPass(OverlayPass* pass);
const FrameView& LastFrameView();  // the view of the last rendered frame (hit tests, nameplates)

}  // namespace swathe
