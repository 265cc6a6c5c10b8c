// Renderer: the scene system that draws the 3D scene after LateUpdate.
//
// Per frame: pick the camera, advance particles and trails by the frame's
// scaled time, gather the enabled mesh renderers of this scene (world poses
// cached until a transform's change stamp moves), cull them by bounding
// sphere against the view frustum, draw each mesh in blocks of up to 256
// instances a draw, then the sky, blob shadows, trails and particles, then
// the overlay passes. A frame starts drawing once the frame two before it
// has finished on the GL side.
//
// Needs the GL context current on the calling thread for its whole life; the
// runner creates the RenderContext first and destroys the scene (and so the
// renderer) before the context.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Math.hpp"
#include "platform/render/Overlay.hpp"
#include "platform/render/RenderWorld.hpp"
#include "platform/scene/Scene.hpp"

namespace swathe {

struct RenderStats {
  int drawCalls = 0;      // this frame's draw calls of the scene (overlays not counted)
  int meshInstances = 0;  // mesh instances drawn
  int culled = 0;         // mesh renderers left out by the frustum
  int batches = 0;        // mesh draws (a block of up to 256 instances each)
  int uploads = 0;        // meshes whose instance data was sent again this frame
  int particles = 0;
  int trailSegments = 0;
  int shadows = 0;
  // Time in the renderer's own code and its buffer uploads. The clear and the
  // draw calls are left out: with a software GL they do the rasterising work
  // itself, which a GPU would do while the CPU goes on.
  double cpuSeconds = 0;
  double drawSeconds = 0;  // inside glClear and the draw calls
  double waitSeconds = 0;  // waiting at the start for an earlier frame to finish
  // The framebuffer the scene went into: the window's own at the window's
  // size, or a target of the scene quality's size and samples.
  int sceneWidth = 0;
  int sceneHeight = 0;
  int sceneSamples = 0;
  bool sceneTarget = false;
};

// How the 3D scene is drawn; the overlays (the UI) always draw into the
// window at its full size. At the defaults the scene draws straight into the
// window, as it always has.
struct SceneQuality {
  static constexpr int kMinScale = 50;
  int samples = 0;         // multisampling of the scene: 0 (none), 2, 4, 8, 16
  int scalePercent = 100;  // the scene's size against the window's, 50..100
};

// Finds the ground below `from` within `maxDistance` (world -y). Returns
// false for no ground; else the hit point and the surface normal.
using GroundProbe =
    std::function<bool(const Vec3& from, float maxDistance, Vec3& point, Vec3& normal)>;

class Renderer : public SceneSystem {
 public:
  explicit Renderer(Scene& scene);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // False when the GL resources could not be made (shader errors are logged).
  bool ok() const { return ok_; }

  // The scene's frame calls this: advances effects, draws, runs overlays.
  void Render() override;
  // Draws the same frame again without advancing anything (the paused runner).
  void Redraw();

  // For every renderer from the next frame on; values are clamped into range
  // (and samples to what the driver offers).
  static void SetQuality(const SceneQuality& quality);
  static SceneQuality Quality();

  void SetGroundProbe(GroundProbe probe) { probe_ = std::move(probe); }
  const RenderStats& stats() const { return stats_; }
  const FrameView& frameView() const { return view_; }

 private:
  struct Gpu;
  struct Frame;
  // One frame: gather, opaque meshes, sky, effects, then the overlays.
  void Draw(bool advance);
  void GatherMeshes(Frame& f);
  void GatherEffects(Frame& f);
  void DrawOpaque(Frame& f);
  void DrawSky(Frame& f);
  void DrawEffects(Frame& f);
  void FinishFrame(Frame& f);
  // Frames in flight: a frame's drawing waits for the fence of the frame two
  // before it; FenceFrame marks the end of this frame's commands.
  void WaitForFrames();
  void FenceFrame();
  // Binds the framebuffer the scene draws into this frame; false: the window's.
  bool BindSceneTarget(int width, int height);
  // The scene target, resolved and scaled into the window.
  void PresentScene(int width, int height);

  Scene& scene_;
  std::unique_ptr<Gpu> gpu_;
  bool ok_ = false;
  GroundProbe probe_;
  RenderStats stats_;
  FrameView view_;
};

// Registers the render components under their names for scene and template files.
void RegisterRenderComponents();

}  // namespace swathe
