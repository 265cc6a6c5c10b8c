// Process-wide list of overlay passes and the view of the last rendered frame.
// Depends on nothing but the math types; the renderer calls RunOverlayPasses.
#include "platform/render/Overlay.hpp"

#include <algorithm>
#include <vector>

#include "platform/render/OverlayRunner.hpp"

namespace swathe {
namespace {
std::vector<OverlayPass*>& Passes() {
  static std::vector<OverlayPass*> passes;
  return passes;
}
FrameView& LastView() {
  static FrameView view;
  return view;
}
}  // namespace

void AddOverlayPass(OverlayPass* pass) {
  if (!pass) return;
  auto& passes = Passes();
  if (std::find(passes.begin(), passes.end(), pass) == passes.end()) passes.push_back(pass);
}

void RemoveOverlayPass(OverlayPass* pass) {
  auto& passes = Passes();
  passes.erase(std::remove(passes.begin(), passes.end(), pass), passes.end());
}

const FrameView& LastFrameView() { return LastView(); }

void RunOverlayPasses(const FrameView& view) {
  LastView() = view;
  // A pass may add or remove passes while drawing; walk a snapshot and skip
  // the ones removed in the meantime.
  static std::vector<OverlayPass*> snapshot;
  snapshot = Passes();
  for (OverlayPass* pass : snapshot) {
    const auto& live = Passes();
    if (std::find(live.begin(), live.end(), pass) == live.end()) continue;
    pass->Draw(view);
  }
}

}  // namespace swathe
