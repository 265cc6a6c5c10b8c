// Renderer side of the overlay contract: stores the frame's view and calls
// every registered pass. Only the renderer calls this.
#pragma once

#include "platform/render/Overlay.hpp"

namespace swathe {

void RunOverlayPasses(const FrameView& view);

}  // namespace swathe
